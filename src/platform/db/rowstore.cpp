#include "platform/db/rowstore.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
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

int RowStore::chunkOf(int row, int *offset) {
    // Chunks of 16, 32, ... 2048 rows (4080 in all), then kChunkRows each.
    constexpr int small = kChunkRows - kFirstChunkRows;
    if (row >= small) {
        const int k = (row - small) / kChunkRows;
        *offset = (row - small) % kChunkRows;
        return 8 + k;
    }
    const int chunk = std::bit_width(unsigned(row / kFirstChunkRows + 1)) - 1;
    *offset = row - kFirstChunkRows * ((1 << chunk) - 1);
    return chunk;
}

int RowStore::chunkCapacity(int chunk) { return chunk < 8 ? kFirstChunkRows << chunk : kChunkRows; }

RowStore::Cell RowStore::cell(int row, int column) const {
    int offset = 0;
    const Chunk &c = chunks_[size_t(chunkOf(row, &offset))];
    const size_t at = size_t(offset) * size_t(columns_) + size_t(column);
    return {&c.kinds[at], &c.payload[at]};
}

void RowStore::reset(int columns) {
    columns_ = columns;
    rows_ = 0;
    std::vector<Chunk>().swap(chunks_);
    cellBytes_ = 0;
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = 0;
    pinned_ = 0;
    recentSlots_.reset();
    recentKinds_.reset();
    std::vector<QVariant>().swap(others_);
    othersBytes_ = 0;
}

void RowStore::appendRow() {
    if (columns_) {
        int offset = 0;
        const int chunk = chunkOf(rows_, &offset);
        if (size_t(chunk) == chunks_.size()) {
            const size_t cells = size_t(chunkCapacity(chunk)) * size_t(columns_);
            chunks_.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[cells]),
                               std::unique_ptr<uint64_t[]>(new uint64_t[cells])});
            cellBytes_ += cells * (1 + sizeof(uint64_t));
        }
        const Chunk &c = chunks_[size_t(chunk)];
        const size_t at = size_t(offset) * size_t(columns_);
        std::memset(&c.kinds[at], int(Kind::Null), size_t(columns_));
        std::memset(&c.payload[at], 0, size_t(columns_) * sizeof(uint64_t));
    }
    ++rows_;
    if (rows_ == 64 && columns_ && !recentSlots_) {
        // Enough rows for repeated texts to matter.
        const size_t n = size_t(columns_) * kRecent;
        recentSlots_.reset(new uint64_t[n]());
        recentKinds_.reset(new uint8_t[n]());
    }
}

void RowStore::appendRow(std::vector<QVariant> &&cells) {
    appendRow();
    const int row = rows_ - 1;
    const size_t n = std::min(cells.size(), size_t(columns_));
    for (size_t c = 0; c < n; ++c)
        if (!cells[c].isNull())
            setCell(int(c), cell(row, int(c)), cells[c]);
}

void RowStore::set(int row, int column, const QVariant &value) {
    const Cell c = cell(row, column);
    release(column, c);
    if (!value.isNull())
        setCell(column, c, value);
}

void RowStore::setDate(int row, int column, const QDate &d) {
    const Cell c = cell(row, column);
    release(column, c);
    if (!d.isValid())
        return;
    if (!packableDay(d.toJulianDay()))
        return setOther(c, d);
    *c.kind = uint8_t(Kind::Date);
    *c.slot = uint64_t(d.toJulianDay());
}

void RowStore::setWallClock(int row, int column, const QDate &d, const QTime &t) {
    const Cell c = cell(row, column);
    release(column, c);
    if (!d.isValid() || !t.isValid())
        return;
    if (!packableDay(d.toJulianDay()))
        return setOther(c, wallClock(d, t));
    *c.kind = uint8_t(Kind::WallClock);
    *c.slot = packWall(d.toJulianDay(), t.msecsSinceStartOfDay());
}

void RowStore::setCell(int column, Cell c, const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer reads back as qint64, the one integer form of a row.
        *c.kind = uint8_t(Kind::Integer);
        *c.slot = uint64_t(v.toLongLong());
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        *c.kind = uint8_t(Kind::Double);
        std::memcpy(c.slot, &d, sizeof d);
        return;
    }
    case QMetaType::Bool:
        *c.kind = uint8_t(Kind::Bool);
        *c.slot = v.toBool() ? 1 : 0;
        return;
    case QMetaType::QString:
        return setText(column, c, v.toString());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return size_t(b.size()) > kLargestInArena ? setOther(c, v)
                                                  : setBytes(c, b.constData(), size_t(b.size()), Kind::Bytes);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid() && packableDay(d.toJulianDay())) {
            *c.kind = uint8_t(Kind::Date);
            *c.slot = uint64_t(d.toJulianDay());
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid()) {
            *c.kind = uint8_t(Kind::Time);
            *c.slot = uint64_t(t.msecsSinceStartOfDay());
            return;
        }
        break;
    }
    case QMetaType::QDateTime: {
        // A local date-time is kept as its wall-clock time; one with an
        // explicit zone or offset keeps it, as it came.
        const QDateTime dt = v.toDateTime();
        if (dt.isValid() && dt.timeSpec() == Qt::LocalTime && packableDay(dt.date().toJulianDay())) {
            *c.kind = uint8_t(Kind::WallClock);
            *c.slot = packWall(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay());
            return;
        }
        break;
    }
    default:
        break;
    }
    setOther(c, v);
}

void RowStore::setText(int column, Cell c, const QString &s) {
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    bool latin1 = true, cyrillic = true;
    for (size_t i = 0; i < n && (latin1 || cyrillic); ++i) {
        latin1 = latin1 && u[i] < 0x100;
        cyrillic = cyrillic && (u[i] < 0x80 || (u[i] >= kCyrillicBase && u[i] < kCyrillicBase + 0x80));
    }
    const size_t bytes = latin1 || cyrillic ? n : n * 2;
    if (bytes > kLargestInArena)
        return setOther(c, s);
    if (!latin1 && !cyrillic) {
        setBytes(c, reinterpret_cast<const char *>(u), bytes, Kind::Utf16);
    } else {
        // Narrowed in place in the arena.
        setBytes(c, nullptr, bytes, latin1 ? Kind::Latin1 : Kind::Cyrillic8);
        auto *to = reinterpret_cast<unsigned char *>(const_cast<char *>(arenaAt(*c.slot)));
        if (latin1) {
            for (size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(u[i]);
        } else {
            for (size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(u[i] < 0x80 ? u[i] : u[i] - kCyrillicBase + 0x80);
        }
    }
    shareRecent(column, c);
}

namespace {
// Texts up to this many bytes are looked for among a column's recent ones.
constexpr size_t kLongestShared = 96;

size_t recentIndex(const char *p, size_t n, uint8_t kind) {
    uint32_t h = 2166136261u ^ kind; // FNV-1a
    for (size_t i = 0; i < n; ++i)
        h = (h ^ uint8_t(p[i])) * 16777619u;
    return (h ^ (h >> 15)) & 0xFFu;
}
} // namespace

void RowStore::shareRecent(int column, Cell c) {
    static_assert(kRecent == 0x100, "recentIndex masks to kRecent entries");
    const size_t size = placeSize(*c.slot);
    if (!recentSlots_ || size == 0 || size > kLongestShared)
        return;
    const char *text = arenaAt(*c.slot);
    const size_t at = size_t(column) * kRecent + recentIndex(text, size, *c.kind);
    const uint64_t earlier = recentSlots_[at];
    if (recentKinds_[at] == *c.kind && placeSize(earlier) == size && earlier != *c.slot &&
        std::memcmp(arenaAt(earlier), text, size) == 0) {
        used_ -= size; // the copy just written goes back
        *c.slot = earlier;
        if (placeBlock(earlier) + 1 == blocks_.size())
            pinned_ = std::max(pinned_, placeOffset(earlier) + size);
        return;
    }
    recentSlots_[at] = *c.slot;
    recentKinds_[at] = *c.kind;
}

void RowStore::setBytes(Cell c, const char *data, size_t size, Kind kind) {
    if (blocks_.empty() || kBlock - used_ < size) {
        blocks_.emplace_back(new char[kBlock]); // not cleared: pages are touched only as texts fill them
        used_ = 0;
        pinned_ = 0;
    }
    char *to = blocks_.back().get() + used_;
    if (data && size)
        std::memcpy(to, data, size);
    *c.kind = uint8_t(kind);
    *c.slot = packPlace(blocks_.size() - 1, used_, size);
    used_ += size;
}

void RowStore::setOther(Cell c, const QVariant &v) {
    *c.kind = uint8_t(Kind::Other);
    *c.slot = others_.size();
    others_.push_back(v);
    othersBytes_ += variantBytes(v);
}

void RowStore::release(int column, Cell c) {
    const Kind k = Kind(*c.kind);
    const uint64_t slot = *c.slot;
    *c.kind = uint8_t(Kind::Null);
    *c.slot = 0;
    if (k == Kind::Other) {
        QVariant &v = others_[size_t(slot)];
        othersBytes_ -= variantBytes(v);
        v = QVariant(); // the place stays; the value's memory goes
        if (size_t(slot) + 1 == others_.size())
            others_.pop_back();
    } else if (k == Kind::Latin1 || k == Kind::Cyrillic8 || k == Kind::Utf16 || k == Kind::Bytes) {
        // A cell rewritten while its row is edited: the last text written goes
        // back to the arena, unless another cell shares it.
        const size_t size = placeSize(slot);
        if (placeBlock(slot) + 1 != blocks_.size() || placeOffset(slot) + size != used_ || placeOffset(slot) < pinned_)
            return;
        if (recentSlots_ && size) {
            const size_t at = size_t(column) * kRecent + recentIndex(arenaAt(slot), size, uint8_t(k));
            if (recentSlots_[at] == slot)
                recentKinds_[at] = uint8_t(Kind::Null); // forgotten with its bytes
        }
        used_ = placeOffset(slot);
    }
}

const char *RowStore::arenaAt(uint64_t slot) const {
    return blocks_[placeBlock(slot)].get() + placeOffset(slot);
}

QVariant RowStore::value(int row, int column) const {
    const Cell c = cell(row, column);
    const uint64_t slot = *c.slot;
    switch (Kind(*c.kind)) {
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
    case Kind::WallClock:
        return wallClock(QDate::fromJulianDay(wallDay(slot)), QTime::fromMSecsSinceStartOfDay(wallMsecs(slot)));
    case Kind::Other: return others_[size_t(slot)];
    }
    return QVariant();
}

QDate RowStore::date(int row, int column) const {
    const Cell c = cell(row, column);
    switch (Kind(*c.kind)) {
    case Kind::Date: return QDate::fromJulianDay(qint64(*c.slot));
    case Kind::WallClock: return QDate::fromJulianDay(wallDay(*c.slot));
    default: return QDate();
    }
}

QTime RowStore::time(int row, int column) const {
    const Cell c = cell(row, column);
    switch (Kind(*c.kind)) {
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(*c.slot));
    case Kind::WallClock: return QTime::fromMSecsSinceStartOfDay(wallMsecs(*c.slot));
    default: return QTime();
    }
}

size_t RowStore::bytes() const {
    const size_t arena = blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_;
    const size_t recent = recentSlots_ ? size_t(columns_) * kRecent * (1 + sizeof(uint64_t)) : 0;
    return cellBytes_ + arena + recent + others_.capacity() * sizeof(QVariant) + othersBytes_;
}

} // namespace pr::db
