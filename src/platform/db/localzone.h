#pragma once
// The local time zone for values read from a database, without a look at
// the file system per value.
//
// A zone-less date or time stamp from a database is a reading of the local
// wall clock. QDateTime's local time asks the C library for the zone on each
// value (tzset), and glibc, where TZ is unset, then checks /etc/localtime on
// the disk: a register of 2,000 documents made some 16,000 such calls.
// Here the C library is asked to load the zone once, again when TZ changes
// (a host may set it at any time) and at the start of each print call (the
// zone file may have been replaced), and each reading is then converted from
// what it loaded.
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace pr::db {

// The local zone's offset from UTC, in seconds, at the wall-clock reading
// (date, time): where the clocks were put back and the reading happened
// twice, its first time; false where there is no such reading (the clocks
// skipped it) or the C library cannot tell (a year beyond its reach).
bool localOffset(const QDate &date, const QTime &time, int *seconds);

// The reading as a QDateTime that carries the local offset it had: the same
// instant, date and time as QDateTime(date, time), and, where the clocks
// skipped the reading, the offset of noon the day before (see wallClock()).
QDateTime localReading(const QDate &date, const QTime &time = QTime(0, 0));

// An instant as the local clock read it, with that offset; an instant
// the C library cannot convert as QDateTime's local time has it.
QDateTime localReadingOf(const QDateTime &instant);

// The zone is loaded again before the next reading (a print call begins).
void reloadLocalZone();

} // namespace pr::db
