#pragma once
// The rows of one data set, each held once and compactly.
//
// A cell is one kind byte and a slot of four bytes, or of eight in a column
// that has held a value four do not hold (a double, a date-time, an integer
// beyond 32 bits): the column is widened then, once. Numbers, booleans,
// dates, times and zone-less date-times live in the slot itself; texts and
// byte strings live in an arena of large blocks, their size before them, and
// the slot holds where. A text is stored one byte per character when every
// character fits in Latin-1, or in the one-byte Cyrillic form of onebyte.h
// (ASCII, Bulgarian and Russian letters, the office's quotes, dashes and №),
// else as UTF-16; each reads back with a plain loop, no decoding. Null is a kind of
// its own, so it costs no slot content. Anything else a host may hand over (a
// picture, a date-time with an explicit zone) is kept as a QVariant beside
// the rows.
//
// Reading a cell builds its value (a QString copies the characters); the
// typed readers (date(), time(), kind()) answer without building one.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace pr::db {

// A wall-clock date and time as stored (local, no zone). Where the time falls
// into a daylight-saving gap (midnight in some zones), it keeps that wall time
// at the day's standard offset instead of becoming invalid.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));

class RowStore {
public:
    enum class Kind : uint8_t { Null, Integer, Double, Bool, Latin1, Cyrillic8, Utf16, Bytes, Date, Time, WallClock, Other };

    RowStore() = default;
    explicit RowStore(int columns) { reset(columns); }
    RowStore(RowStore &&) noexcept = default;
    RowStore &operator=(RowStore &&) noexcept = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool empty() const { return rows_ == 0; }
    // No rows, this many columns.
    void reset(int columns);
    // No rows; the columns stay.
    void clear() { reset(columns_); }

    // A row of nulls at the end.
    void appendRow();
    // A row at the end: cells past the column count are dropped, missing ones are null.
    void appendRow(std::vector<QVariant> &&cells);
    void set(int row, int column, const QVariant &value);
    // Typed writers that build no QVariant (the date-time is a local wall-clock time).
    void setDate(int row, int column, const QDate &d);
    void setWallClock(int row, int column, const QDate &d, const QTime &t);

    Kind kind(int row, int column) const { return Kind(*cell(row, column).kind); }
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    // The value as it was stored; an invalid QVariant for null.
    QVariant value(int row, int column) const;
    // For Date and WallClock cells (else invalid).
    QDate date(int row, int column) const;
    // For Time and WallClock cells (else invalid).
    QTime time(int row, int column) const;

    // Heap held by the rows (what a result's size limit counts).
    size_t bytes() const;

private:
    // Rows live in chunks: the first ones small (a one-row lookup allocates
    // little), growing to kChunkRows, so the store never moves what it holds.
    // A chunk holds its rows' kinds row by row, then each column's slots.
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        int capacity = 0;
    };
    struct Cell {
        uint8_t *kind;
        uint8_t *slot;
        bool wide;
    };
    static constexpr int kFirstChunkRows = 16;
    static constexpr int kChunkRows = 4096;
    static int chunkOf(int row, int *offset);
    static int chunkCapacity(int chunk);
    Cell cell(int row, int column) const;
    static uint64_t load(const Cell &c);
    // Writes kind and slot, widening the column first when four bytes cannot hold it.
    void store(int row, int column, Kind kind, uint64_t slot);
    void widen(int column);
    void layOut(); // column offsets from the widths
    std::unique_ptr<uint8_t[]> newChunk(int capacity) const;
    size_t chunkBytes(int capacity) const { return size_t(capacity) * (size_t(columns_) + rowSlotBytes_); }

    void setCell(int row, int column, const QVariant &value);
    void setText(int row, int column, const QString &s);
    // Room for `size` bytes in the arena, its size before it; false when the arena is full.
    bool putBytes(size_t size, uint32_t *place, char **data);
    void setBytes(int row, int column, const char *data, size_t size, Kind kind);
    void setOther(int row, int column, const QVariant &value);
    // Makes the text just written at the arena's end share an equal one
    // written before in the same column, when there is one.
    void shareRecent(int row, int column, Kind kind, uint32_t place, const char *text, size_t size);
    void release(int row, int column);
    const char *arenaAt(uint32_t place, size_t *size) const;

    int columns_ = 0;
    int rows_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<uint8_t> wide_;      // per column: 8-byte slots
    std::vector<size_t> slotOffset_; // per column: where its slots start, per row of the chunk
    size_t rowSlotBytes_ = 0;
    size_t cellBytes_ = 0; // what the chunks hold
    // Arena: blocks of kFirstBlock bytes, twice that for each next one, up to
    // kBlock. A slot of a text or byte string: block (12 bits) and offset (20
    // bits) of its size, a variable-length number, the bytes after it; larger
    // items, or more than the blocks hold, are kept as Other. Blocks start
    // small because many stores hold a few rows: a detail's runs fetched
    // ahead on a server are sixteen stores at once, and a 1 MB first block
    // each held 16 MB through a register on PostgreSQL and scattered the
    // heap (its resident size grew by 4 MB over 600 registers).
    static constexpr size_t kFirstBlock = size_t(4) << 10;
    static constexpr size_t kBlock = size_t(1) << 20;
    static constexpr size_t kMaxBlocks = size_t(1) << 12;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;     // bytes used in the last block
    size_t capacity_ = 0; // bytes of the last block
    size_t sealed_ = 0;   // bytes of the blocks before it
    size_t pinned_ = 0; // below this the last block holds shared texts: never taken back
    // Per column, the texts written lately, by hash: made once a store has
    // rows enough for repeats to matter, larger once it is long.
    int recent_ = 0; // entries per column
    std::unique_ptr<uint32_t[]> recentSlots_;
    std::unique_ptr<uint8_t[]> recentKinds_;
    std::unique_ptr<uint8_t[]> recentSizes_; // at most kLongestShared
    std::vector<QVariant> others_;
    size_t othersBytes_ = 0;
};

} // namespace pr::db
