#include "reports/cards/cardtexts.h"

#include <algorithm>

#include "platform/catalog/catalog.h"
#include "platform/db/sqlquery.h"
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

QString idListText(const std::vector<int32_t> &ids) {
    // Each id once: "in (...)" finds the same rows, and a host's list that
    // repeats its ids does not make the server parse (and keep, in a prepared
    // statement) every repetition.
    std::vector<int32_t> once = ids;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    QString idText;
    idText.reserve(qsizetype(once.size()) * 8);
    for (size_t i = 0; i < once.size(); ++i) {
        if (i)
            idText += u',';
        idText += QString::number(once[i]);
    }
    return idText;
}

QString documentSelection(const std::vector<int32_t> &ids, Selection selection) {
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
    sql += ids.empty() ? QStringLiteral(" where 1 = 0") : QStringLiteral(" where Doc_Id in (") + idListText(ids) + u')';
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

CardLookups::CardLookups(pr::db::SqlQuery &q, const std::vector<int32_t> &ids) : q_(q), ids_(idListText(ids)) {}

void CardLookups::fetch(const QString &sql) {
    // "in ()" is not SQL every server takes; "in (null)" finds nothing on all.
    lookup(q_, sql.arg(ids_.isEmpty() ? QStringLiteral("null") : ids_));
}

QString CardLookups::correspondentList(int64_t docId) {
    if (!correspondents_) {
        correspondents_.emplace();
        // Each document's correspondents once, by name and city: SQLite's union
        // comes sorted, a server's need not.
        fetch(QStringLiteral("Select Doc_Id,Cor_Name,Cor_City from Documents inner join Coresp on Doc_From=Cor_Id"
                             " where Doc_Id in (%1) Union Select DC_DocID,cor_name,Cor_City from doccor inner join"
                             " coresp on DC_CorID=Cor_ID where DC_DocID in (%1) order by 1, 2, 3"));
        for (q_.first(); !q_.eof(); q_.next())
            (*correspondents_)[q_.field(0)->asInteger()] += column(q_, 1) + QStringLiteral(" - ") + column(q_, 2) + u';';
    }
    return correspondents_->value(docId);
}

QString correspondentList(pr::db::SqlQuery &q, int64_t docId) {
    return CardLookups(q, {int32_t(docId)}).correspondentList(docId);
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

const CardLookups::Resolutions &CardLookups::resolutions(int64_t docId) {
    if (!resolutions_) {
        resolutions_.emplace();
        // Addressees in number order; the last resolution is the one of the
        // highest number (the first of them, should numbers repeat).
        fetch(QStringLiteral("Select res_id, Res_ResName, res_num, res_txt from resols where res_id in (%1)"
                             " order by res_id, res_num"));
        for (q_.first(); !q_.eof(); q_.next()) {
            Resolutions &r = (*resolutions_)[q_.field(0)->asInteger()];
            r.addressees += column(q_, 1) + u';';
            const pr::db::Field *number = q_.field(2);
            if (!number->isNull() && (!r.numbered || number->asInteger() > r.lastNumber)) {
                r.numbered = true;
                r.lastNumber = number->asInteger();
                r.last = column(q_, 3);
            }
        }
    }
    static const Resolutions none;
    const auto it = resolutions_->constFind(docId);
    return it == resolutions_->constEnd() ? none : *it;
}

QString CardLookups::addresseeList(int64_t docId) { return resolutions(docId).addressees; }

QString CardLookups::lastResolution(int64_t docId) { return resolutions(docId).last; }

QString addresseeList(pr::db::SqlQuery &q, int64_t docId) {
    return CardLookups(q, {int32_t(docId)}).addresseeList(docId);
}

QString addresseeLine(int64_t docHow, const QString &name, const QString &city) {
    // The widths count characters of the 8-bit text the card prints, so a
    // character the code page lacks takes one place, as its "?" does.
    const QString word = docHow == 0 ? _("От") : _("До");
    return word + u' ' + padded(pr::catalog::throughCp1251(name), 30, 30) + QStringLiteral(" -") +
           padded(pr::catalog::throughCp1251(city), 20, -1);
}

LinkedDocuments CardLookups::linkedDocuments(int64_t docId) {
    if (!linked_) {
        linked_.emplace();
        fetch(QStringLiteral("Select doc_old_our,Doc_id,doc_dtzav,Doc_How,doc_idtxt,cor_name, cor_city from documents"
                             " left join coresp on cor_id = doc_from where doc_old_our in (%1)"
                             " order by doc_old_our, Doc_id")); // SQLite's index order
        pr::db::Field *of = q_.findField(QStringLiteral("doc_old_our"));
        pr::db::Field *date = q_.findField(QStringLiteral("doc_dtzav"));
        pr::db::Field *how = q_.findField(QStringLiteral("Doc_How"));
        pr::db::Field *number = q_.findField(QStringLiteral("doc_idtxt"));
        pr::db::Field *name = q_.findField(QStringLiteral("cor_name"));
        pr::db::Field *city = q_.findField(QStringLiteral("cor_city"));
        for (q_.first(); !q_.eof(); q_.next()) {
            LinkedDocuments &out = (*linked_)[of->asInteger()];
            out.addressees += CR + addresseeLine(how->asInteger(), name->asString(), city->asString());
            out.dates += CR + linkedDateText(date->asDateTime());
            out.numbers += CR + number->asString();
        }
        // Each text begins with the break before its first line; that one becomes a blank.
        for (LinkedDocuments &out : *linked_)
            for (QString *t : {&out.dates, &out.addressees, &out.numbers})
                if (!t->isEmpty())
                    (*t)[0] = u' ';
    }
    return linked_->value(docId);
}

LinkedDocuments linkedDocuments(pr::db::SqlQuery &q, int64_t docId) {
    return CardLookups(q, {int32_t(docId)}).linkedDocuments(docId);
}

QString lastResolutionLine(const QString &lastResolution, const QString &lastResolutionWord) {
    return _("Последна") + u' ' + lastResolutionWord + QStringLiteral(": ") + lastResolution;
}

QString lastResolutionLine(pr::db::SqlQuery &q, int64_t docId, const QString &lastResolutionWord) {
    return lastResolutionLine(CardLookups(q, {int32_t(docId)}).lastResolution(docId), lastResolutionWord);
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
