// Field text rules of the document register: raw document columns turned into
// the sentences the register prints.
#include "datamodule/DM_r.h"

#include <QLocale>
#include <cmath>

#include "platform/catalog/catalog.h"
#include "platform/settings/settings.h"
#include "platform/common/text8.h"

using pr::_;

namespace {

// A date-time as a real number of days, as the registry's day arithmetic
// counts: whole days plus the time of day as a fraction. Wall-clock time, so a
// daylight-saving change never shifts a day count.
double days(const QDateTime &dt) {
    return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Nearest integer, an exact half to the even neighbour.
double roundEven(double v) { return std::nearbyint(v); }

} // namespace

QString TDM_i::f_doc_stflag(const pr::db::Field &f, bool) {
    // Only the upper-case Latin S stops a document; "s" is an ordinary flag.
    if (f.asString() == QLatin1String("S"))
        return _("Обработката  на документа е временно спряна");

    const pr::db::Field &closeF = Q1.fieldByName("doc_dtclose");
    const QDateTime z = Q1.fieldByName("doc_dtzav").asDateTime();
    const QDateTime d = Q1.fieldByName("doc_dtend").asDateTime();

    QString text;
    QDateTime until;
    if (closeF.isNull()) {
        until = QDateTime(pr::settings::Clock::now().date(), QTime(0, 0));
        text = _("Документът е неприключен");
    } else {
        until = closeF.asDateTime();
        text = _("Документът е приключен");
    }
    // Without a registration date or a deadline there are no days to count:
    // the status alone is what can honestly be said.
    if (!z.isValid() || !d.isValid() || !until.isValid())
        return text;

    const double zd = days(z), dd = days(d);
    const double e = roundEven(days(until) - zd);
    if (dd - zd < e) {
        const qint64 overdue = qint64(roundEven(e + zd - dd));
        text += QStringLiteral(", ") + _("пресрочен с") + u' ' + QString::number(overdue) + u' ' + _("дни") + u' ';
    }
    return text;
}

// The date of the registration or closing, as the register's narrow column
// shows it: the short date, at most 13 characters. The stored rule took the
// first 13 characters of the date-and-time text, which drops the time only
// for short dates of 12 or 13 characters; with "dd.mm.yyyy" it printed the
// hour as well. A null value gives the empty text.
static QString registerDate(const pr::db::Field &f) {
    if (f.isNull())
        return QString();
    if (f.type() == pr::db::FieldType::Date || f.type() == pr::db::FieldType::DateTime) {
        const QDateTime dt = f.asDateTime();
        if (dt.isValid())
            return pr::eightBitLeft(
                pr::settings::current().regional.locale.toString(dt.date(), pr::settings::current().regional.shortDate), 13);
    }
    return pr::eightBitLeft(f.defaultText(), 13);
}

QString TDM_i::f_doc_dtzav(const pr::db::Field &f, bool) { return registerDate(f); }
QString TDM_i::f_doc_dtclose(const pr::db::Field &f, bool) { return registerDate(f); }

QString TDM_i::f_fromcor(const pr::db::Field &f, bool) {
    // Every direction other than 0 is outgoing here (the processing report
    // counts only 1 as outgoing). The key has a Latin o.
    const bool outgoing = Q1.fieldByName("Doc_How").asInteger() != 0;
    return (outgoing ? _("дo ") : _("от ")) + f.asString();
}
