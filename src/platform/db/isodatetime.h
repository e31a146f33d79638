#pragma once
// Date-time texts as the databases store them.
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace pr::db {

// ISO-8601 text ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss[.zzz]", with 'T' or a zone):
// a zone is converted to local time; invalid for anything else.
QDateTime parseIsoDateTime(const QString &text);
// The zone-less forms of that text as their wall-clock reading, found without
// any time-zone lookup (midnight for a date alone); false for anything else.
bool parseIsoWallClock(QStringView text, QDate *date, QTime *time);

} // namespace pr::db
