#include "reports/cards/cardrun.h"

#include "datamodule/DM_r.h"
#include "reports/cards/idlist.h"

namespace pr::cards {

void runCard(TDM_i &dm, const QString &docIdList, const QString &version, const CardRun &card) {
    const std::vector<int32_t> ids = parseDocIdList(docIdList);
    card.table.emptyTable();

    dm.Q1.clearSql();
    dm.Q1.close();
    dm.Q1.setSql(documentSelection(ids, card.selection));
    card.project.setParam(QStringLiteral("s1"), versionLine(version));

    dm.Q1.open();
    // The lookups ask only for the documents found: ids of the host's list
    // that name no document cost no second and third statement of their own.
    std::vector<int32_t> found;
    found.reserve(size_t(dm.Q1.recordCount()));
    const pr::db::Field &docId = dm.Q1.fieldByName(QStringLiteral("Doc_ID"));
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next())
        found.push_back(int32_t(docId.asInteger()));
    CardLookups lookups(dm.Q2, found);
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next()) {
        const CardRow fields = card.row(dm.Q1, lookups);
        card.table.append();
        for (const auto &[name, value] : fields)
            card.table.setField(QString::fromLatin1(name), value);
        card.table.post();
    }
    dm.Q1.first();
    if (card.afterRows)
        card.afterRows();
    card.project.execute();
}

QString columnText(const pr::db::SqlQuery &q, const char *name) {
    return q.fieldByName(QString::fromLatin1(name)).displayText();
}

} // namespace pr::cards
