#pragma once
// The document's texts, each held once: one byte a character when the text
// fits Latin-1 or the one-byte Cyrillic form (platform/common/onebyte.h), else
// UTF-16; eight bytes of bookkeeping a text and an open-addressing index of
// four bytes a slot, at most three quarters full. Reading a text builds a
// QString; readers on several threads are safe while nothing is added.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <vector>
#include "platform/display/bytearena.h"

namespace pr::report {

class TextTable {
public:
    enum class Form : uint8_t { Latin1, Cyrillic8, Utf16 };
    struct Raw {
        const uint8_t *data = nullptr;
        uint32_t length = 0; // characters
        Form form = Form::Utf16;
    };
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    QString operator[](size_t i) const;
    QString at(size_t i) const; // throws std::out_of_range past the end
    qsizetype length(size_t i) const { return qsizetype(entries_[i].length); }
    Raw raw(size_t i) const;
    bool equals(size_t i, QStringView s) const;
    // Appended, also when an equal text is held (interning then answers the first).
    uint32_t push_back(const QString &s);
    // The index of a text equal to s, appended when there is none.
    uint32_t intern(QStringView s);
    size_t bytes() const;

private:
    struct Entry {
        uint32_t place;
        uint32_t length : 30, form : 2;
    };
    static constexpr size_t kUnindexed = SIZE_MAX;
    static size_t hashOf(QStringView s);
    bool sameEntry(size_t a, size_t b) const;
    size_t hashAt(size_t i) const;
    size_t slotOf(QStringView s, size_t hash) const; // of s, or the empty slot where it goes
    void reindex(size_t capacity);
    uint32_t append(QStringView s, size_t slot);
    std::deque<Entry> entries_; // a deque: no spare half while it grows
    ByteArena text_;
    std::vector<uint32_t> slots_; // entry index + 1, 0 empty; at most three quarters full
};

} // namespace pr::report
