/*
 * Prints another kind of document card through the same runCard path, with its own memory table,
 * project and plain selection. The row callback reads the current row of q1, asks lookups for the
 * correspondents of that document, and returns name and text pairs. It captures organisation by
 * reference, so it is valid only during this call.
 */
#include "reports/cards/cards.h"

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "reports/cards/cardrun.h"
#include "reports/frame.h"

using namespace pr::cards;
using pr::_;

void printRegCart_U(const QString &docIdList, const QString &version, const QString &organisation) {
    ReportKind = 6;
    TDM_i &dm = pr::reports::dataModule();
    CardRun card{dm.rxmd4, dm.rav_regcartU, Selection::Plain,
                 [&](pr::db::SqlQuery &q1, CardLookups &lookups) {
                     // Kept as a 64-bit integer because it serves twice: as the key for the
                     // correspondent lookup and, turned into text, as the "doc_id" value.
                     const int64_t id = q1.fieldByName(QStringLiteral("Doc_ID")).asInteger();
                     CardRow row{
                         {"class_qrl", labelledLine(_("Класиране"), columnText(q1, "class"))},
                         // Printed also when there is no comment: the caption stands alone.
                         {"coment_qrl", labelledLine(_("Коментар"), columnText(q1, "doc_str1"))},
                         {"about_qrl", labelledLine(_("Относно"), columnText(q1, "Doc_About"))},
                         {"doctype_qrl", labelledLine(_("Тип документ"), columnText(q1, "doc_txttype"))},
                         {"corrid_qrl", labelledLine(_("Kор. рег.инд."), columnText(q1, "Doc_EXTID"))},
                     };
                     row.push_back({"coresp_qrl", directionBlock(q1.fieldByName(QStringLiteral("Doc_How")).asInteger(),
                                                                 lookups.correspondentList(id), organisation)});
                     // This card asks for the BlankAppended form of the date phrase, so the line
                     // is not interchangeable with one built using WithBlank.
                     row.push_back({"doc_qrl", registrationLine(columnText(q1, "Doc_IDTXT"),
                                                                q1.fieldByName(QStringLiteral("DOC_DTzav")).asDateTime(),
                                                                DatePhrase::BlankAppended)});
                     row.push_back({"exec", columnText(q1, "exec")});
                     row.push_back({"doc_id", QString::number(id)});
                     return row;
                 },
                 nullptr};
    // The last member of card is null, so no project parameter is set from here and version is
    // handed over only as this argument.
    runCard(dm, docIdList, version, card);
}
