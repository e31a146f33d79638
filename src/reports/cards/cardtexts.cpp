#include "reports/cards/cardtexts.h"

#include "platform/catalog/catalog.h"
#include "platform/db/dataset.h"
#include "platform/settings/settings.h"

using pr::_;

namespace pr::cards {

namespace {

QString column(const pr::db::SqlQuery &q, int i) {
    return i < q.fieldCount() ? q.field(i)->asString() : QString();
}

// Left-aligned in a field of `width` characters, padded with blanks; cut to
// `cut` characters when cut >= 0.
QString padded(const QString &s, int width, int cut) {
    QString t = cut >= 0 ? s.left(cut) : s;
    if (t.size() < width)
        t += QString(width - t.size(), u' ');
    return t;
}

} // namespace

QString documentSelection(const std::vector<int32_t> &ids, Selection selection) {
    QString idText;
    idText.reserve(qsizetype(ids.size()) * 8);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            idText += u',';
        idText += QString::number(ids[i]);
    }
    const bool fee = selection == Selection::WithFee;
    QString sql = QStringLiteral(
        "select Doc_ID, Doc_IDTXT, Doc_About, DOC_DTzav, Doc_EXTID, Doc_ICType, doc_for, doc_from, Doc_How,"
        " doc_str1, RN.res_txt exec, doc_txttype, CT.classt_txt class");
    if (fee)
        sql += QStringLiteral(", doc_fnum, doc_dtend, doc_price, RP.res_txt Priel");
    sql += QStringLiteral(" from documents"
                          " left join resolutors_nom RN on RN.res_id = doc_exec"
                          " left join classtype_nom CT on CT.classt_id = doc_class");
    if (fee)
        sql += QStringLiteral(" left join resolutors_nom RP on RP.res_id = doc_req");
    // An empty list selects nothing; "in ()" is not SQL every server takes.
    sql += ids.empty() ? QStringLiteral(" where 1 = 0") : QStringLiteral(" where Doc_Id in (") + idText + u')';
    // In id order, as SQLite returns it anyway: a server that joins by hashing
    // would otherwise deal the cards in an order of its own.
    sql += QStringLiteral(" order by Doc_ID");
    return sql;
}

void lookup(pr::db::SqlQuery &q, const QString &sql) {
    q.clearSql();
    q.close();
    q.setSql(sql);
    q.open();
}

void lookup(pr::db::SqlQuery &q, const QString &sql, int64_t docId) {
    q.setParam(QStringLiteral("doc_id"), QVariant(qint64(docId)));
    lookup(q, sql);
}

QString correspondentList(pr::db::SqlQuery &q, int64_t docId) {
    // SQLite's union comes sorted; a server's need not.
    lookup(q,
           QStringLiteral("Select Cor_Name,Cor_City from Documents inner join Coresp on Doc_From=Cor_Id"
                          " where Doc_Id=:doc_id Union Select cor_name,Cor_City from doccor inner join coresp"
                          " on DC_CorID=Cor_ID where DC_DocID=:doc_id order by 1, 2"),
           docId);
    QString list;
    for (q.first(); !q.eof(); q.next())
        list += column(q, 0) + QStringLiteral(" - ") + column(q, 1) + u';';
    return list;
}

QString directionBlock(int64_t docHow, const QString &correspondents, const QString &organisation) {
    if (docHow == 0)
        return _("Подател(и)") + QStringLiteral(" :") + correspondents + CR + _("Получател") + QStringLiteral("  : ") +
               organisation;
    return _("Подател") + QStringLiteral("     : ") + organisation + CR + _("Получател(и)") + QStringLiteral(": ") +
           correspondents;
}

QString registrationLine(const QString &indexText, const QDateTime &registered, DatePhrase phrase) {
    const QString phraseText = phrase == DatePhrase::WithBlank ? _("от ") : _("от") + u' ';
    return indexText + CR + phraseText + dateText(registered);
}

QString labelledLine(const QString &caption, const QString &value) { return caption + QStringLiteral(" : ") + value; }

QString dateText(const QDateTime &dt) {
    const QDate d = dt.date();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString linkedDateText(const QDateTime &dt) {
    const QDate d = dt.date();
    // The year mark is text, not a pattern: a translation with letters must
    // print as written, never as a second year or month.
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy ")) + _("г") : QString();
}

QString versionLine(const QString &version) { return _("Велмор Офис Ver") + u' ' + version + u'/'; }

QString addresseeList(pr::db::SqlQuery &q, int64_t docId) {
    lookup(q, QStringLiteral("Select Res_ResName from resols where res_id = :doc_id order by res_num "), docId);
    QString list;
    for (q.first(); !q.eof(); q.next())
        list += column(q, 0) + u';';
    return list;
}

QString addresseeLine(int64_t docHow, const QString &name, const QString &city) {
    // The widths count characters of the 8-bit text the card prints, so a
    // character the code page lacks takes one place, as its "?" does.
    const QString word = docHow == 0 ? _("От") : _("До");
    return word + u' ' + padded(pr::catalog::throughCp1251(name), 30, 30) + QStringLiteral(" -") +
           padded(pr::catalog::throughCp1251(city), 20, -1);
}

LinkedDocuments linkedDocuments(pr::db::SqlQuery &q, int64_t docId) {
    lookup(q,
           QStringLiteral("Select Doc_id,doc_dtzav,Doc_How,doc_idtxt,cor_name, cor_city from documents left join "
                          "coresp on cor_id = doc_from where doc_old_our = :doc_id order by Doc_id"), // SQLite's index order
           docId);
    LinkedDocuments out;
    pr::db::Field *date = q.findField(QStringLiteral("doc_dtzav"));
    pr::db::Field *how = q.findField(QStringLiteral("Doc_How"));
    pr::db::Field *number = q.findField(QStringLiteral("doc_idtxt"));
    pr::db::Field *name = q.findField(QStringLiteral("cor_name"));
    pr::db::Field *city = q.findField(QStringLiteral("cor_city"));
    for (q.first(); !q.eof(); q.next()) {
        out.addressees += CR + addresseeLine(how->asInteger(), name->asString(), city->asString());
        out.dates += CR + linkedDateText(date->asDateTime());
        out.numbers += CR + number->asString();
    }
    // Each text begins with the break before its first line; that one becomes a blank.
    for (QString *t : {&out.dates, &out.addressees, &out.numbers})
        if (!t->isEmpty())
            (*t)[0] = u' ';
    return out;
}

QString lastResolutionLine(pr::db::SqlQuery &q, int64_t docId, const QString &lastResolutionWord) {
    lookup(q,
           QStringLiteral("select res_txt from resols where res_id = :doc_id"
                          " and res_num = (select max(res_num) from resols where res_id = :doc_id)"),
           docId);
    q.first();
    const QString last = q.eof() ? QString() : column(q, 0);
    return _("Последна") + u' ' + lastResolutionWord + QStringLiteral(": ") + last;
}

QString feeText(double fee) {
    if (!(fee > 0.01))
        return QString();
    QString number = QString::number(fee, 'f', 2);
    const QChar sep = pr::settings::current().regional.decimalSeparator;
    if (!sep.isNull())
        number.replace(u'.', sep);
    // The translation carries the number's place as "%.2f"; "%%" is a percent sign.
    const QString format = _("такса : %.2f лв");
    QString out;
    bool placed = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && format.mid(i, 2) == QLatin1String("%%")) {
            out += u'%';
            ++i;
        } else if (!placed && format.mid(i, 4) == QLatin1String("%.2f")) {
            out += number;
            placed = true;
            i += 3;
        } else {
            out += format[i];
        }
    }
    return out;
}

QString optionalCommentLine(const QString &comment) {
    qsizetype from = 0, to = comment.size();
    while (from < to && comment[from].unicode() <= u' ')
        ++from;
    while (to > from && comment[to - 1].unicode() <= u' ')
        --to;
    return from == to ? QString() : labelledLine(_("коментар"), comment);
}

} // namespace pr::cards
