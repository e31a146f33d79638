#include "platform/db/rowstore.h"
#include "platform/db/localzone.h"

#include "platform/common/onebyte.h"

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

// The block number takes the upper 12 bits and the offset the lower 20, so block 3, offset 5 packs
// to 3 * 1048576 + 5 = 3145733. A place thus fits a four-byte slot, and texts never widen a
// column.
constexpr uint32_t packPlace(size_t block, size_t offset) { return uint32_t(block << 20 | offset); }
constexpr size_t placeBlock(uint32_t place) { return size_t(place >> 20); }
constexpr size_t placeOffset(uint32_t place) { return size_t(place & 0xFFFFF); }

// Sizes before the bytes: seven bits a byte, the high bit set where more follow.
size_t sizeLength(size_t n) { return n < 0x80 ? 1 : n < 0x4000 ? 2 : 3; }
// Low bits go first: 300 is written as AC 02, since 300 & 7F is 2C with the high bit set, and 300
// >> 7 is 2. The count of bytes written must equal sizeLength(n), because callers put the data
// right after it.
void putSize(unsigned char *to, size_t n) {
    while (n >= 0x80) {
        *to++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *to = static_cast<unsigned char>(n);
}

// The kinds whose slot is a place in the arena, byte strings included; release uses this to know
// which slots may be followed there.
bool isText(RowStore::Kind k) {
    return k == RowStore::Kind::Latin1 || k == RowStore::Kind::Cyrillic8 || k == RowStore::Kind::Utf16 ||
           k == RowStore::Kind::Bytes;
}

// Whether four bytes hold the slot of kind k (integers sign-extend).
bool fitsNarrow(RowStore::Kind k, uint64_t slot) {
    // Integers are compared as signed, so -1 fits although its slot has all 64 bits set. A Date
    // with a negative Julian day goes through the default case, fails there and widens the column,
    // which lets it be read back without sign extension.
    switch (k) {
    case RowStore::Kind::Double:
    case RowStore::Kind::WallClock: return false;
    case RowStore::Kind::Integer: return int64_t(slot) >= INT32_MIN && int64_t(slot) <= INT32_MAX;
    default: return slot <= UINT32_MAX;
    }
}

// The day is the upper half and the milliseconds the lower. The casts through 32 bits keep a
// negative day from spilling over, and wallDay gets its sign back through int32_t. Callers check
// packableDay first, since a larger day would be cut.
uint64_t packWall(qint64 julianDay, int msecs) {
    return (uint64_t(uint32_t(int32_t(julianDay))) << 32) | uint32_t(msecs);
}
qint64 wallDay(uint64_t slot) { return int32_t(uint32_t(slot >> 32)); }
int wallMsecs(uint64_t slot) { return int(uint32_t(slot)); }
// Julian days that fit the packed form (year -5,000,000 to 5,000,000 roughly).
bool packableDay(qint64 jd) { return jd >= INT32_MIN && jd <= INT32_MAX; }

// Added in setOther and subtracted in release for the same value, so othersBytes_ stays balanced
// only while this gives the same answer both times.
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
    // Noon of the day before lies ahead of the clock change, so its offset is the one in force
    // until the gap.
    const int offset = QDateTime(date.addDays(-1), QTime(12, 0)).offsetFromUtc();
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

// Maps a row to its chunk and its place in it, without a search. Row 50: 50 / 16 + 1 = 4, whose
// bit width 3 gives chunk 2, which starts at row 16 * 3 = 48, so the offset is 2. Row 5000 is past
// 4080, so it is in chunk 8 at offset 920.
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

// Must agree with the arithmetic in chunkOf: eight doubling chunks from 16 to 2048 rows, then
// equal ones.
int RowStore::chunkCapacity(int chunk) { return chunk < 8 ? kFirstChunkRows << chunk : kChunkRows; }

// With three columns of widths 4, 8 and 4 in a chunk of 16 rows, the kinds take 48 bytes and
// column 1 starts at 16 * (3 + 4) = 112, so its row 2 is at 128. Row and column are not checked.
// The pointers die when widen replaces the chunk's memory.
RowStore::Cell RowStore::cell(int row, int column) const {
    int offset = 0;
    const Chunk &c = chunks_[size_t(chunkOf(row, &offset))];
    uint8_t *base = c.bytes.get();
    const bool wide = wide_[size_t(column)];
    return {base + size_t(offset) * size_t(columns_) + size_t(column),
            base + size_t(c.capacity) * (size_t(columns_) + slotOffset_[size_t(column)]) + size_t(offset) * (wide ? 8 : 4),
            wide};
}

uint64_t RowStore::load(const Cell &c) {
    if (c.wide) {
        uint64_t v;
        std::memcpy(&v, c.slot, 8);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, c.slot, 4);
    // Only integers are sign-extended: FFFFFFFF is -1 as an Integer, but a place in the arena must
    // stay unsigned.
    return Kind(*c.kind) == Kind::Integer ? uint64_t(int64_t(int32_t(v))) : v;
}

void RowStore::store(int row, int column, Kind kind, uint64_t slot) {
    // This has to come before cell(), because widening frees the memory that an earlier Cell would
    // point into.
    if (!wide_[size_t(column)] && !fitsNarrow(kind, slot))
        widen(column);
    const Cell c = cell(row, column);
    *c.kind = uint8_t(kind);
    if (c.wide) {
        std::memcpy(c.slot, &slot, 8);
    } else {
        const auto v = uint32_t(slot);
        std::memcpy(c.slot, &v, 4);
    }
}

// Running sums of the slot widths: 4, 8, 4 gives offsets 0, 4, 12 and 16 bytes a row. It needs
// columns_ and wide_ set, and must run before newChunk, whose size depends on rowSlotBytes_.
void RowStore::layOut() {
    slotOffset_.resize(size_t(columns_));
    rowSlotBytes_ = 0;
    for (size_t c = 0; c < size_t(columns_); ++c) {
        slotOffset_[c] = rowSlotBytes_;
        rowSlotBytes_ += wide_[c] ? 8 : 4;
    }
}

// The memory is not cleared; appendRow clears the kinds and slots of each row as it arrives.
std::unique_ptr<uint8_t[]> RowStore::newChunk(int capacity) const {
    return std::unique_ptr<uint8_t[]>(new uint8_t[chunkBytes(capacity)]);
}

void RowStore::widen(int column) {
    // Every chunk is laid out again with the column's slots eight bytes wide:
    // once per column, the first time it holds such a value.
    const std::vector<size_t> oldOffset = slotOffset_;
    // The old offsets are copied above because layOut overwrites them, and the loop needs both:
    // the old to read and the new to write. The kinds keep their position, as it depends only on
    // capacity and column count.
    wide_[size_t(column)] = 1;
    layOut();
    cellBytes_ = 0;
    for (Chunk &ch : chunks_) {
        std::unique_ptr<uint8_t[]> fresh = newChunk(ch.capacity);
        const size_t cap = size_t(ch.capacity), cols = size_t(columns_);
        std::memcpy(fresh.get(), ch.bytes.get(), cap * cols); // the kinds
        for (size_t c = 0; c < cols; ++c) {
            const uint8_t *from = ch.bytes.get() + cap * (cols + oldOffset[c]);
            uint8_t *to = fresh.get() + cap * (cols + slotOffset_[c]);
            if (int(c) != column) {
                std::memcpy(to, from, cap * (wide_[c] ? 8 : 4));
                continue;
            }
            for (size_t r = 0; r < cap; ++r) {
                // Reading through load with a narrow Cell makes negative integers keep their value
                // in eight bytes; a plain copy of four bytes would not.
                const Cell narrow{ch.bytes.get() + r * cols + c, const_cast<uint8_t *>(from) + 4 * r, false};
                const uint64_t v = load(narrow);
                std::memcpy(to + 8 * r, &v, 8);
            }
        }
        ch.bytes = std::move(fresh);
        cellBytes_ += chunkBytes(ch.capacity);
    }
}

void RowStore::reset(int columns) {
    columns_ = columns;
    rows_ = 0;
    std::vector<Chunk>().swap(chunks_);
    wide_.assign(size_t(columns), 0);
    layOut();
    cellBytes_ = 0;
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = 0;
    capacity_ = 0;
    sealed_ = 0;
    pinned_ = 0;
    recent_ = 0;
    recentSlots_.reset();
    recentKinds_.reset();
    recentSizes_.reset();
    std::vector<QVariant>().swap(others_);
    othersBytes_ = 0;
}

void RowStore::appendRow() {
    if (columns_) {
        int offset = 0;
        const int chunk = chunkOf(rows_, &offset);
        // Rows come one at a time, so the chunk needed is either there already or exactly the next
        // one. With no columns there is nothing to allocate and only rows_ counts.
        if (size_t(chunk) == chunks_.size()) {
            const int capacity = chunkCapacity(chunk);
            chunks_.push_back({newChunk(capacity), capacity});
            cellBytes_ += chunkBytes(capacity);
        }
        const Chunk &c = chunks_[size_t(chunk)];
        std::memset(c.bytes.get() + size_t(offset) * size_t(columns_), int(Kind::Null), size_t(columns_));
        for (int col = 0; col < columns_; ++col) {
            const Cell cl = cell(rows_, col);
            std::memset(cl.slot, 0, cl.wide ? 8 : 4);
        }
    }
    ++rows_;
    // Enough rows for repeated texts to matter; a long store remembers more.
    const int recent = rows_ >= 4096 ? 4096 : rows_ >= 64 ? 256 : 0;
    // Allocates at most twice between resets, at 64 and at 4096 rows. The larger table starts
    // empty: earlier texts stay in their cells but are no longer found for sharing. Zeroed kinds
    // mean Null, which no text matches, so an unused entry is never taken for a text.
    if (columns_ && recent > recent_) {
        const size_t n = size_t(columns_) * size_t(recent);
        recentSlots_.reset(new uint32_t[n]());
        recentKinds_.reset(new uint8_t[n]());
        recentSizes_.reset(new uint8_t[n]());
        recent_ = recent;
    }
}

void RowStore::appendRow(std::vector<QVariant> &&cells) {
    appendRow();
    const int row = rows_ - 1;
    const size_t n = std::min(cells.size(), size_t(columns_));
    // The new row is all nulls, so nulls are skipped and setCell is called without release.
    for (size_t c = 0; c < n; ++c)
        if (!cells[c].isNull())
            setCell(row, int(c), cells[c]);
}

void RowStore::set(int row, int column, const QVariant &value) {
    // Released before writing, so a text edited again and again at the arena's end reuses the same
    // bytes. A null value needs nothing more, as release leaves the cell null.
    release(row, column);
    if (!value.isNull())
        setCell(row, column, value);
}

void RowStore::setDate(int row, int column, const QDate &d) {
    release(row, column);
    if (!d.isValid())
        return;
    // A day beyond 32 bits would not survive the packed form, so the QDate is kept whole.
    if (!packableDay(d.toJulianDay()))
        return setOther(row, column, d);
    store(row, column, Kind::Date, uint64_t(d.toJulianDay()));
}

void RowStore::setWallClock(int row, int column, const QDate &d, const QTime &t) {
    release(row, column);
    if (!d.isValid() || !t.isValid())
        return;
    if (!packableDay(d.toJulianDay()))
        return setOther(row, column, wallClock(d, t));
    store(row, column, Kind::WallClock, packWall(d.toJulianDay(), t.msecsSinceStartOfDay()));
}

void RowStore::setCell(int row, int column, const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer reads back as qint64, the one integer form of a row.
        return store(row, column, Kind::Integer, uint64_t(v.toLongLong()));
    case QMetaType::Double: {
        const double d = v.toDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof d);
        return store(row, column, Kind::Double, bits);
    }
    case QMetaType::Bool:
        return store(row, column, Kind::Bool, v.toBool() ? 1 : 0);
    case QMetaType::QString:
        return setText(row, column, v.toString());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return size_t(b.size()) > kLargestInArena ? setOther(row, column, v)
                                                  : setBytes(row, column, b.constData(), size_t(b.size()), Kind::Bytes);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid() && packableDay(d.toJulianDay()))
            return store(row, column, Kind::Date, uint64_t(d.toJulianDay()));
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (t.isValid())
            return store(row, column, Kind::Time, uint64_t(t.msecsSinceStartOfDay()));
        break;
    }
    case QMetaType::QDateTime: {
        // A local date-time is kept as its wall-clock time, also one that
        // carries the local offset it had (a local reading, localzone.h);
        // one with another zone or offset keeps it, as it came.
        const QDateTime dt = v.toDateTime();
        int local = 0;
        if (dt.isValid() && packableDay(dt.date().toJulianDay()) &&
            (dt.timeSpec() == Qt::LocalTime ||
             (dt.timeSpec() == Qt::OffsetFromUTC && localOffset(dt.date(), dt.time(), &local) &&
              local == dt.offsetFromUtc())))
            return store(row, column, Kind::WallClock,
                         packWall(dt.date().toJulianDay(), dt.time().msecsSinceStartOfDay()));
        break;
    }
    default:
        break;
    }
    setOther(row, column, v);
}

void RowStore::setText(int row, int column, const QString &s) {
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    // A first pass without branches (ASCII and Cyrillic letters, Latin-1);
    // the one-byte form's signs are looked for only where that fails.
    bool latin1 = true, letters = true;
    for (size_t i = 0; i < n; ++i) {
        latin1 &= u[i] < 0x100;
        // The subtraction wraps in 16 bits, so one comparison tests the range 0x400 to 0x45F: 0xE9
        // becomes 0xFCE9 and fails.
        letters &= (u[i] < 0x80) | (char16_t(u[i] - 0x400) < 0x60);
    }
    bool cyrillic = letters;
    if (!latin1 && !letters) {
        cyrillic = true;
        for (size_t i = 0; i < n && cyrillic; ++i) cyrillic = onebyte::encode(u[i]) >= 0;
    }
    // The size limit applies to the encoded bytes: 40000 characters fit the arena in a one-byte
    // form, but as UTF-16 they take 80000 bytes and go to setOther.
    const size_t bytes = latin1 || cyrillic ? n : n * 2;
    uint32_t place = 0;
    char *data = nullptr;
    if (bytes > kLargestInArena || !putBytes(bytes, &place, &data))
        return setOther(row, column, s);
    if (!latin1 && !cyrillic) {
        std::memcpy(data, u, bytes);
    } else {
        auto *to = reinterpret_cast<unsigned char *>(data);
        if (latin1) {
            for (size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(u[i]);
        } else if (letters) {
            // Ж, U+0416, becomes 0x16 + 0x80 = 0x96. This must give the same bytes as
            // onebyte::encode, because value() reads both through onebyte::decode.
            for (size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(u[i] < 0x80 ? u[i] : u[i] - 0x400 + 0x80);
        } else {
            for (size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(onebyte::encode(u[i]));
        }
    }
    const Kind kind = latin1 ? Kind::Latin1 : cyrillic ? Kind::Cyrillic8 : Kind::Utf16;
    store(row, column, kind, place);
    shareRecent(row, column, kind, place, data, bytes);
}

namespace {
// Texts up to this many bytes are looked for among a column's recent ones.
constexpr size_t kLongestShared = 96;

// Picks the one entry where such a text may be remembered; equality is decided later by comparing
// bytes. The mask needs entries to be a power of two, as 256 and 4096 are.
size_t recentIndex(const char *p, size_t n, uint8_t kind, int entries) {
    // Eight bytes at a time, each word mixed in by a multiplication.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t(kind) << 56) ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    // The last 0 to 7 bytes, padded with zeros; the size is already in the seed, so padding does
    // not make texts of different length look the same.
    std::memcpy(&tail, p + i, n - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return size_t(h) & size_t(entries - 1);
}
} // namespace

// Must directly follow the write of this text, because giving the copy back simply moves used_
// down by its length. Each entry remembers one text, and a different text with the same index
// replaces it.
void RowStore::shareRecent(int row, int column, Kind kind, uint32_t place, const char *text, size_t size) {
    if (!recentSlots_ || size == 0 || size > kLongestShared)
        return;
    const size_t at = size_t(column) * size_t(recent_) + recentIndex(text, size, uint8_t(kind), recent_);
    const uint32_t earlier = recentSlots_[at];
    // Kind and size first: the earlier text's bytes are touched only when they may match.
    size_t earlierSize = 0;
    // If the entry named this same place, the text would match itself and its own bytes would be
    // given back while the cell still needs them.
    if (recentKinds_[at] == uint8_t(kind) && recentSizes_[at] == size && earlier != place &&
        std::memcmp(arenaAt(earlier, &earlierSize), text, size) == 0) {
        used_ -= sizeLength(size) + size; // the copy just written goes back
        store(row, column, kind, earlier);
        // Two cells now use the earlier text, so release must not take it back. Ten bytes at
        // offset 100 end at 111 with their size byte; pinned_ becomes at least 111, and a release
        // at offset 100 stops. Earlier blocks need no mark, as release takes bytes only from the
        // last.
        if (placeBlock(earlier) + 1 == blocks_.size())
            pinned_ = std::max(pinned_, placeOffset(earlier) + sizeLength(size) + size);
        return;
    }
    recentSlots_[at] = place;
    recentKinds_[at] = uint8_t(kind);
    recentSizes_[at] = uint8_t(size);
}

bool RowStore::putBytes(size_t size, uint32_t *place, char **data) {
    const size_t need = sizeLength(size) + size;
    if (blocks_.empty() || capacity_ - used_ < need) {
        if (blocks_.size() >= kMaxBlocks)
            return false;
        sealed_ += capacity_;
        capacity_ = std::min(kBlock, std::max(need, blocks_.empty() ? kFirstBlock : capacity_ * 2));
        blocks_.emplace_back(new char[capacity_]); // not cleared: pages are touched only as texts fill them
        used_ = 0;
        pinned_ = 0;
    }
    char *to = blocks_.back().get() + used_;
    putSize(reinterpret_cast<unsigned char *>(to), size);
    *place = packPlace(blocks_.size() - 1, used_);
    *data = to + sizeLength(size);
    used_ += need;
    return true;
}

void RowStore::setBytes(int row, int column, const char *data, size_t size, Kind kind) {
    uint32_t place = 0;
    char *to = nullptr;
    if (!putBytes(size, &place, &to))
        return setOther(row, column, QByteArray(data, qsizetype(size)));
    if (size)
        std::memcpy(to, data, size);
    store(row, column, kind, place);
}

void RowStore::setOther(int row, int column, const QVariant &v) {
    // The index is the size before the push, so this line must come first.
    store(row, column, Kind::Other, others_.size());
    others_.push_back(v);
    othersBytes_ += variantBytes(v);
}

// Leaves the cell null and frees what it held where possible. Kind and slot are read before being
// cleared, since they tell where the old value is.
void RowStore::release(int row, int column) {
    const Cell c = cell(row, column);
    const Kind k = Kind(*c.kind);
    const uint64_t slot = load(c);
    *c.kind = uint8_t(Kind::Null);
    std::memset(c.slot, 0, c.wide ? 8 : 4);
    if (k == Kind::Other) {
        QVariant &v = others_[size_t(slot)];
        othersBytes_ -= variantBytes(v);
        v = QVariant(); // the place stays; the value's memory goes
        // Only the last place can be removed; taking out another would shift the indexes that
        // other cells hold.
        if (size_t(slot) + 1 == others_.size())
            others_.pop_back();
    } else if (isText(k)) {
        // A cell rewritten while its row is edited: the last text written goes
        // back to the arena, unless another cell shares it.
        const auto place = uint32_t(slot);
        size_t size = 0;
        const char *text = arenaAt(place, &size);
        // Five bytes at offset 200 end at 206 with their size byte, so they go back only if used_
        // is 206. Any other text stays in the arena, unused, until reset.
        if (placeBlock(place) + 1 != blocks_.size() || placeOffset(place) + sizeLength(size) + size != used_ ||
            placeOffset(place) < pinned_)
            return;
        if (recentSlots_ && size) {
            const size_t at = size_t(column) * size_t(recent_) + recentIndex(text, size, uint8_t(k), recent_);
            // Otherwise the entry would still name bytes that the next text overwrites, and
            // shareRecent could compare against something else.
            if (recentSlots_[at] == place)
                recentKinds_[at] = uint8_t(Kind::Null); // forgotten with its bytes
        }
        used_ = placeOffset(place);
    }
}

// Reads back what putSize wrote, AC 02 giving 44 + (2 << 7) = 300, and returns the address just
// after the size.
const char *RowStore::arenaAt(uint32_t place, size_t *size) const {
    const auto *p = reinterpret_cast<const unsigned char *>(blocks_[placeBlock(place)].get() + placeOffset(place));
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        n |= size_t(*p & 0x7F) << shift;
        if (!(*p++ & 0x80))
            break;
    }
    *size = n;
    return reinterpret_cast<const char *>(p);
}

QVariant RowStore::value(int row, int column) const {
    const Cell c = cell(row, column);
    const uint64_t slot = load(c);
    size_t size = 0;
    switch (Kind(*c.kind)) {
    case Kind::Null: return QVariant();
    case Kind::Integer: return qint64(slot);
    case Kind::Double: {
        double d;
        std::memcpy(&d, &slot, sizeof d);
        return d;
    }
    case Kind::Bool: return slot != 0;
    case Kind::Latin1: {
        const char *p = arenaAt(uint32_t(slot), &size);
        return QString::fromLatin1(p, qsizetype(size));
    }
    case Kind::Cyrillic8: {
        const auto *from = reinterpret_cast<const unsigned char *>(arenaAt(uint32_t(slot), &size));
        QString s(qsizetype(size), Qt::Uninitialized);
        char16_t *to = reinterpret_cast<char16_t *>(s.data());
        for (size_t i = 0; i < size; ++i)
            to[i] = onebyte::decode(from[i]);
        return s;
    }
    case Kind::Utf16: {
        const char *p = arenaAt(uint32_t(slot), &size);
        // The stored size counts bytes, two for each UTF-16 unit.
        QString s(qsizetype(size / 2), Qt::Uninitialized);
        std::memcpy(s.data(), p, size);
        return s;
    }
    case Kind::Bytes: {
        const char *p = arenaAt(uint32_t(slot), &size);
        return QByteArray(p, qsizetype(size));
    }
    case Kind::Date: return QDate::fromJulianDay(qint64(slot));
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(slot));
    case Kind::WallClock:
        // Only the wall time is stored, so the QDateTime is built in the local zone at the moment
        // of reading.
        return wallClock(QDate::fromJulianDay(wallDay(slot)), QTime::fromMSecsSinceStartOfDay(wallMsecs(slot)));
    case Kind::Other: return others_[size_t(slot)];
    }
    return QVariant();
}

QDate RowStore::date(int row, int column) const {
    const Cell c = cell(row, column);
    switch (Kind(*c.kind)) {
    // No sign extension is needed: a negative day does not fit four bytes, so it was stored in a
    // widened column.
    case Kind::Date: return QDate::fromJulianDay(qint64(load(c)));
    case Kind::WallClock: return QDate::fromJulianDay(wallDay(load(c)));
    default: return QDate();
    }
}

QTime RowStore::time(int row, int column) const {
    const Cell c = cell(row, column);
    switch (Kind(*c.kind)) {
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(load(c)));
    case Kind::WallClock: return QTime::fromMSecsSinceStartOfDay(wallMsecs(load(c)));
    default: return QTime();
    }
}

size_t RowStore::bytes() const {
    const size_t arena = sealed_ + used_;
    const size_t recent = recentSlots_ ? size_t(columns_) * size_t(recent_) * (2 + sizeof(uint32_t)) : 0;
    return cellBytes_ + arena + recent + others_.capacity() * sizeof(QVariant) + othersBytes_;
}

} // namespace pr::db
