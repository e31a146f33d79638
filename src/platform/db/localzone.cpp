// The local time zone for values read from a database (localzone.h).
#include "platform/db/localzone.h"

#include "platform/db/rowstore.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace pr::db {

namespace {

struct Zone {
    std::mutex lock;
    bool loaded = false;
    bool tzSet = false;
    std::string tz; // TZ as it was when the zone was loaded
};

Zone &zone() {
    static Zone z;
    return z;
}

// Loads the zone when it may have changed: localtime_r converts with what
// the C library loaded last and, unlike localtime and mktime, never looks
// at TZ or the zone file itself.
void ensureLoaded() {
    Zone &z = zone();
    const std::lock_guard<std::mutex> hold(z.lock);
    const char *tz = std::getenv("TZ");
    if (z.loaded && (tz != nullptr) == z.tzSet && (!tz || z.tz == tz))
        return;
    tzset();
    z.loaded = true;
    z.tzSet = tz != nullptr;
    z.tz = tz ? tz : "";
}

constexpr qint64 kEpochDay = 2440588; // 1970-01-01 as a Julian day

bool offsetAt(qint64 instant, int *seconds) {
    const time_t t = time_t(instant);
    if (qint64(t) != instant)
        return false;
    tm local{};
    if (!localtime_r(&t, &local))
        return false;
    *seconds = int(local.tm_gmtoff);
    return true;
}

// The wall clock as seconds, as though it were UTC.
bool wallSeconds(const QDate &date, const QTime &time, qint64 *wall) {
    if (!date.isValid() || !time.isValid())
        return false;
    *wall = (date.toJulianDay() - kEpochDay) * 86400 + time.msecsSinceStartOfDay() / 1000;
    return true;
}

// The offset of a wall-clock reading, the zone loaded. No zone changes its
// offset twice within a day, so the offsets half a day before and after are
// the only ones the reading can have.
bool offsetOfWall(qint64 wall, int *seconds) {
    int before = 0, after = 0;
    if (!offsetAt(wall - 43200, &before) || !offsetAt(wall + 43200, &after))
        return false;
    for (const int candidate : {before, after}) {
        int at = 0;
        if (offsetAt(wall - candidate, &at) && at == candidate) {
            *seconds = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

bool localOffset(const QDate &date, const QTime &time, int *seconds) {
    qint64 wall = 0;
    if (!wallSeconds(date, time, &wall))
        return false;
    ensureLoaded();
    return offsetOfWall(wall, seconds);
}

QDateTime localReading(const QDate &date, const QTime &time) {
    int offset = 0;
    if (localOffset(date, time, &offset))
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    qint64 noonBefore = 0;
    if (time.isValid() && wallSeconds(date.addDays(-1), QTime(12, 0), &noonBefore) &&
        offsetOfWall(noonBefore, &offset))
        return QDateTime(date, time, Qt::OffsetFromUTC, offset); // skipped: the offset of noon the day before
    return wallClock(date, time);
}

QDateTime localReadingOf(const QDateTime &instant) {
    if (!instant.isValid())
        return instant;
    const qint64 ms = instant.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    ensureLoaded();
    int offset = 0;
    if (!offsetAt(secs, &offset))
        return instant.toLocalTime();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

void reloadLocalZone() {
    Zone &z = zone();
    const std::lock_guard<std::mutex> hold(z.lock);
    z.loaded = false;
}

} // namespace pr::db
