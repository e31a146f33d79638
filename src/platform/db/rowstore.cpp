#include "platform/db/rowstore.h"

#include <QByteArray>
#include <QString>
#include <cstring>

namespace pr::db {

namespace {

// Texts and byte strings longer than this get an allocation of their own, so
// a block never wastes more than this at its end.
constexpr size_t kLargestInArena = size_t(64) << 10;
// One-byte Cyrillic texts: bytes from 0x80 stand for U+0400 onwards.
constexpr char16_t kCyrillicBase = 0x400;

constexpr uint64_t packPlace(uint64_t block, uint64_t offset, uint64_t size) {
    return (block << 40) | (offset << 20) | size;
}
constexpr size_t placeBlock(uint64_t slot) { return size_t(slot >> 40); }
constexpr size_t placeOffset(uint64_t slot) { return size_t((slot >> 20) & 0xFFFFF); }
constexpr size_t placeSize(uint64_t slot) { return size_t(slot & 0xFFFFF); }

uint64_t packWall(qint64 julianDay, int msecs) {
    return (uint64_t(uint32_t(int32_t(julianDay))) << 32) | uint32_t(msecs);
}
qint64 wallDay(uint64_t slot) { return int32_t(uint32_t(slot >> 32)); }
int wallMsecs(uint64_t slot) { return int(uint32_t(slot)); }
// Julian days that fit the packed form (year -5,000,000 to 5,000,000 roughly).
bool packableDay(qint64 jd) { return jd >= INT32_MIN && jd <= INT32_MAX; }

size_t variantBytes(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::QString: return size_t(v.toString().size()) * 2 + 32;
    case QMetaType::QByteArray: return size_t(v.toByteArray().size()) + 32;
    default: return sizeof(QVariant) + 64; // an estimate for what a picture or the like keeps
    }
}

} // namespace

QDateTime wallClock(const QDate &date, const QTime &time) {
    QDateTime dt(date, time);
    if (dt.isValid() || !date.isValid() || !time.isValid())
        return dt;
    const int offset = QDateTime(date.addDays(-1), QTime(12, 0)).offsetFromUtc();
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

void RowStore::reset(int columns) {
    columns_ = columns;
    rows_ = 0;
    std::vector<uint8_t>().swap(kinds_);
    std::vector<uint64_t>().swap(slots_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = 0;
    std::vector<QVariant>().swap(others_);
    othersBytes_ = 0;
}

void RowStore::appendRow() {
    if (!columns_) {
        ++rows_;
        return;
    }
    kinds_.resize(kinds_.size() + size_t(columns_), uint8_t(Kind::Null));
    slots_.resize(slots_.size() + size_t(columns_), 0);
}

void RowStore::appendRow(std::vector<QVariant> &&cells) {
    const size_t first = kinds_.size();
    appendRow();
    const size_t n = std::min(cells.size(), size_t(columns_));
    for (size_t c = 0; c < n; ++c)
        if (!cells[c].isNull())
            setCell(first + c, cells[c]);
}

void RowStore::set(int row, int column, const QVariant &value) {
    const size_t at = index(row, column);
    release(at);
    if (!value.isNull())
        setCell(at, value);
}

void RowStore::setDate(int row, int column, const QDate &d) {
    const size_t at = index(row, column);
    release(at);
    if (!d.isValid())
        return;
    if (!packableDay(d.toJulianDay()))
        return setOther(at, d);
    kinds_[at] = uint8_t(Kind::Date);
    slots_[at] = uint64_t(d.toJulianDay());
}

void RowStore::setWallClock(int row, int column, const QDate &d, const QTime &t) {
    const size_t at = index(row, column);
    release(at);
    if (!d.isValid() || !t.isValid())
        return;
    if (!packableDay(d.toJulianDay()))
        return setOther(at, wallClock(d, t));
    kinds_[at] = uint8_t(Kind::WallClock);
    slots_[at] = packWall(d.toJulianDay(), t.msecsSinceStartOfDay());
}

void RowStore::setCell(size_t at, const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer reads back as qint64, the one integer form of a row.
        kinds_[at] = uint8_t(Kind::Integer);
        slots_[at] = uint64_t(v.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        kinds_[at] = uint8_t(Kind::Double);
        std::memcpy(&slots_[at], &d, sizeof d);
        return;
    }
    case QMetaType::Bool:
        kinds_[at] = uint8_t(Kind::Bool);
        slots_[at] = v.toBool() ? 1 : 0;
        return;
    case QMetaType::QString:
        return setText(at, v.toString());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return size_t(b.size()) > kLargestInArena ? setOther(at, v)
                                                  : setBytes(at, b.constData(), size_t(b.size()), Kind::Bytes);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid() && packableDay(d.toJulianDay())) {
            kinds_[at] = uint8_t(Kind::Date);
            slots_[at] = uint64_t(d.toJulianDay());
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid()) {
            kinds_[at] = uint8_t(Kind::Time);
            slots_[at] = uint64_t(t.msecsSinceStartOfDay());
            return;
        }
        break;
    }
    case QMetaType::QDateTime: {
        // A local date-time is kept as its wall-clock time; one with an
        // explicit zone or offset keeps it, as it came.
        const QDateTime dt = v.toDateTime();
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime && packableDay(dt.date().toJulianDay())) {
            kinds_[at] = uint8_t(Kind::WallClock);
            slots_[at] = packWall(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
            return;
        }
        break;
    }
    default:
        break;
    }
    setOther(at, v);
}

void RowStore::setText(size_t at, const QString &s) {
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    bool latin1 = true, cyrillic = true;
    for (size_t i = 0; i < n && (latin1 || cyrillic); ++i) {
        latin1 = latin1 && u[i] < 0x100;
        cyrillic = cyrillic && (u[i] < 0x80 || (u[i] >= kCyrillicBase && u[i] < kCyrillicBase + 0x80));
    }
    const size_t bytes = latin1 || cyrillic ? n : n * 2;
    if (bytes > kLargestInArena)
        return setOther(at, s);
    if (!latin1 && !cyrillic)
        return setBytes(at, reinterpret_cast<const char *>(u), bytes, Kind::Utf16);
    // Narrowed in place in the arena.
    setBytes(at, nullptr, bytes, latin1 ? Kind::Latin1 : Kind::Cyrillic8);
    auto *to = reinterpret_cast<unsigned char *>(const_cast<char *>(arenaAt(slots_[at])));
    if (latin1) {
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<unsigned char>(u[i]);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = static_cast<unsigned char>(u[i] < 0x80 ? u[i] : u[i] - kCyrillicBase + 0x80);
    }
}

void RowStore::setBytes(size_t at, const char *data, size_t size, Kind kind) {
    if (blocks_.empty() || kBlock - used_ < size) {
        blocks_.emplace_back(new char[kBlock]); // not cleared: pages are touched only as texts fill them
        used_ = 0;
    }
    char *to = blocks_.back().get() + used_;
    if (data && size)
        std::memcpy(to, data, size);
    kinds_[at] = uint8_t(kind);
    slots_[at] = packPlace(blocks_.size() - 1, used_, size);
    used_ += size;
}

void RowStore::setOther(size_t at, const QVariant &v) {
    kinds_[at] = uint8_t(Kind::Other);
    slots_[at] = others_.size();
    others_.push_back(v);
    othersBytes_ += variantBytes(v);
}

void RowStore::release(size_t at) {
    const Kind k = Kind(kinds_[at]);
    const uint64_t slot = slots_[at];
    kinds_[at] = uint8_t(Kind::Null);
    slots_[at] = 0;
    if (k == Kind::Other) {
        QVariant &v = others_[size_t(slot)];
        othersBytes_ -= variantBytes(v);
        v = QVariant(); // the place stays; the value's memory goes
        if (size_t(slot) + 1 == others_.size())
            others_.pop_back();
    } else if (k == Kind::Latin1 || k == Kind::Cyrillic8 || k == Kind::Utf16 || k == Kind::Bytes) {
        // A cell rewritten while its row is edited: the last text written goes back to the arena.
        if (placeBlock(slot) + 1 == blocks_.size() && placeOffset(slot) + placeSize(slot) == used_)
            used_ = placeOffset(slot);
    }
}

const char *RowStore::arenaAt(uint64_t slot) const {
    return blocks_[placeBlock(slot)].get() + placeOffset(slot);
}

QVariant RowStore::value(int row, int column) const {
    const size_t at = index(row, column);
    const uint64_t slot = slots_[at];
    switch (Kind(kinds_[at])) {
    case Kind::Null: return QVariant();
    case Kind::Integer: return qint64(slot);
    case Kind::Double: {
        double d;
        std::memcpy(&d, &slot, sizeof d);
        return d;
    }
    case Kind::Bool: return slot != 0;
    case Kind::Latin1:
        return QString::fromLatin1(arenaAt(slot), qsizetype(placeSize(slot)));
    case Kind::Cyrillic8: {
        const auto *from = reinterpret_cast<const unsigned char *>(arenaAt(slot));
        const size_t n = placeSize(slot);
        QString s(qsizetype(n), Qt::Uninitialized);
        char16_t *to = reinterpret_cast<char16_t *>(s.data());
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i] < 0x80 ? char16_t(from[i]) : char16_t(from[i] - 0x80 + kCyrillicBase);
        return s;
    }
    case Kind::Utf16: {
        QString s(qsizetype(placeSize(slot) / 2), Qt::Uninitialized);
        std::memcpy(s.data(), arenaAt(slot), placeSize(slot));
        return s;
    }
    case Kind::Bytes: return QByteArray(arenaAt(slot), qsizetype(placeSize(slot)));
    case Kind::Date: return QDate::fromJulianDay(qint64(slot));
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(slot));
    case Kind::WallClock: {
        return wallClock(QDate::fromJulianDay(wallDay(slot)), QTime::fromMSecsSinceStartOfDay(wallMsecs(slot)));
    }
    case Kind::Other: return others_[size_t(slot)];
    }
    return QVariant();
}

QDate RowStore::date(int row, int column) const {
    const size_t at = index(row, column);
    switch (Kind(kinds_[at])) {
    case Kind::Date: return QDate::fromJulianDay(qint64(slots_[at]));
    case Kind::WallClock: return QDate::fromJulianDay(wallDay(slots_[at]));
    default: return QDate();
    }
}

QTime RowStore::time(int row, int column) const {
    const size_t at = index(row, column);
    switch (Kind(kinds_[at])) {
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(slots_[at]));
    case Kind::WallClock: return QTime::fromMSecsSinceStartOfDay(wallMsecs(slots_[at]));
    default: return QTime();
    }
}

size_t RowStore::bytes() const {
    const size_t arena = blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_;
    return kinds_.capacity() + slots_.capacity() * sizeof(uint64_t) + arena + others_.capacity() * sizeof(QVariant) +
           othersBytes_;
}

void RowStore::squeeze() {
    kinds_.shrink_to_fit();
    slots_.shrink_to_fit();
    others_.shrink_to_fit();
}

} // namespace pr::db
