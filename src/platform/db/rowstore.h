#pragma once
// The rows of one data set, each held once and compactly.
//
// A cell is one kind byte and one 8-byte slot. Numbers, booleans, dates, times
// and zone-less date-times live in the slot itself; texts and byte strings live
// in an arena of large blocks and the slot holds where. A text is stored one
// byte per character when every character fits in Latin-1, or in ASCII and the
// basic Cyrillic block (U+0400-U+047F: Bulgarian and Russian letters, Ѐ to ѿ),
// else as UTF-16; each reads back with a plain widening loop, no decoding. Null is a kind of its own, so it costs no slot content. Anything
// else a host may hand over (a picture, a date-time with an explicit zone) is
// kept as a QVariant beside the rows.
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
    explicit RowStore(int columns) : columns_(columns) {}
    RowStore(RowStore &&) noexcept = default;
    RowStore &operator=(RowStore &&) noexcept = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int columns() const { return columns_; }
    int rows() const { return columns_ ? int(kinds_.size() / size_t(columns_)) : rows_; }
    bool empty() const { return rows() == 0; }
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

    Kind kind(int row, int column) const { return Kind(kinds_[index(row, column)]); }
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    // The value as it was stored; an invalid QVariant for null.
    QVariant value(int row, int column) const;
    // For Date and WallClock cells (else invalid).
    QDate date(int row, int column) const;
    // For Time and WallClock cells (else invalid).
    QTime time(int row, int column) const;

    // Heap held by the rows (what a result's size limit counts).
    size_t bytes() const;
    // Gives back capacity reserved for rows that did not come.
    void squeeze();

private:
    size_t index(int row, int column) const { return size_t(row) * size_t(columns_) + size_t(column); }
    void setCell(size_t at, const QVariant &value);
    void setText(size_t at, const QString &s);
    void setBytes(size_t at, const char *data, size_t size, Kind kind);
    void setOther(size_t at, const QVariant &value);
    void release(size_t at);
    const char *arenaAt(uint64_t slot) const;

    int columns_ = 0;
    int rows_ = 0; // rows of a store without columns
    std::vector<uint8_t> kinds_;
    std::vector<uint64_t> slots_;
    // Arena: blocks of kBlock bytes (a larger item gets a block of its own).
    // A slot of a text or byte string: block (24 bits), offset (20 bits), size in bytes (20 bits)
    // -- larger items are kept as Other.
    static constexpr size_t kBlock = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0; // bytes used in the last block
    std::vector<QVariant> others_;
    size_t othersBytes_ = 0;
};

} // namespace pr::db
