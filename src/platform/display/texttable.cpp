#include "platform/display/texttable.h"

#include "platform/common/onebyte.h"

#include <cstring>
#include <stdexcept>

namespace pr::report {

namespace {

char16_t unitAt(const TextTable::Raw &r, size_t i) {
    switch (r.form) {
    case TextTable::Form::Latin1: return char16_t(r.data[i]);
    case TextTable::Form::Cyrillic8: return onebyte::decode(r.data[i]);
    case TextTable::Form::Utf16: {
        char16_t c;
        std::memcpy(&c, r.data + 2 * i, 2);
        return c;
    }
    }
    return 0;
}

// FNV-1a over the UTF-16 units, whatever form holds them.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(char16_t c) { h = (h ^ c) * 1099511628211ull; }
    size_t done() const { return size_t(h ^ (h >> 32)); }
};

} // namespace

QString TextTable::operator[](size_t i) const {
    const Raw r = raw(i);
    switch (r.form) {
    case Form::Latin1: return QString::fromLatin1(reinterpret_cast<const char *>(r.data), qsizetype(r.length));
    case Form::Cyrillic8: {
        QString s(qsizetype(r.length), Qt::Uninitialized);
        char16_t *to = reinterpret_cast<char16_t *>(s.data());
        for (size_t k = 0; k < r.length; ++k) to[k] = unitAt(r, k);
        return s;
    }
    case Form::Utf16: {
        QString s(qsizetype(r.length), Qt::Uninitialized);
        std::memcpy(s.data(), r.data, size_t(r.length) * 2);
        return s;
    }
    }
    return {};
}

QString TextTable::at(size_t i) const {
    if (i >= entries_.size()) throw std::out_of_range("no such text in the document");
    return (*this)[i];
}

TextTable::Raw TextTable::raw(size_t i) const {
    const Entry &e = entries_[i];
    return {e.length ? text_.at(e.place) : nullptr, e.length, Form(e.form)};
}

bool TextTable::equals(size_t i, QStringView s) const {
    const Raw r = raw(i);
    if (r.length != size_t(s.size())) return false;
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    if (r.form == Form::Utf16) return std::memcmp(r.data, u, size_t(r.length) * 2) == 0;
    for (size_t k = 0; k < r.length; ++k)
        if (unitAt(r, k) != u[k]) return false;
    return true;
}

bool TextTable::sameEntry(size_t a, size_t b) const {
    // A text's form follows from its characters: equal texts have equal forms.
    const Raw x = raw(a), y = raw(b);
    return x.form == y.form && x.length == y.length &&
           (x.length == 0 || std::memcmp(x.data, y.data, x.form == Form::Utf16 ? size_t(x.length) * 2 : x.length) == 0);
}

size_t TextTable::hashOf(QStringView s) {
    Fnv f;
    for (QChar c : s) f.add(c.unicode());
    return f.done();
}

size_t TextTable::hashAt(size_t i) const {
    const Raw r = raw(i);
    Fnv f;
    for (size_t k = 0; k < r.length; ++k) f.add(unitAt(r, k));
    return f.done();
}

size_t TextTable::slotOf(QStringView s, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at]; at = (at + 1) & mask)
        if (equals(slots_[at] - 1, s)) break;
    return at;
}

void TextTable::reindex(size_t capacity) {
    size_t n = 16;
    while (n * 3 < capacity * 4) n <<= 1; // at most three quarters full
    slots_.assign(n, 0);
    const size_t mask = n - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t at = hashAt(i) & mask;
        bool dup = false;
        for (; slots_[at]; at = (at + 1) & mask)
            if (sameEntry(slots_[at] - 1, i)) {
                dup = true;
                break;
            }
        if (!dup) slots_[at] = uint32_t(i + 1); // the first of equal texts answers
    }
}

uint32_t TextTable::append(QStringView s, size_t slot) {
    if (entries_.size() >= (size_t(1) << 32) - 1) throw std::length_error("a document holds too many texts");
    const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    if (n >= (size_t(1) << 30)) throw std::length_error("a text is too long for a document");
    bool latin1 = true, cyrillic = true;
    for (size_t i = 0; i < n && (latin1 || cyrillic); ++i) {
        latin1 = latin1 && u[i] < 0x100;
        cyrillic = cyrillic && onebyte::encode(u[i]) >= 0;
    }
    const Form form = latin1 ? Form::Latin1 : cyrillic ? Form::Cyrillic8 : Form::Utf16;
    Entry e{0, uint32_t(n), uint32_t(form)};
    if (n) {
        uint8_t *to = nullptr;
        e.place = text_.put(form == Form::Utf16 ? n * 2 : n, form == Form::Utf16 ? 2 : 1, &to);
        if (form == Form::Utf16)
            std::memcpy(to, u, n * 2);
        else if (form == Form::Latin1)
            for (size_t i = 0; i < n; ++i) to[i] = uint8_t(u[i]);
        else
            for (size_t i = 0; i < n; ++i) to[i] = uint8_t(onebyte::encode(u[i]));
    }
    entries_.push_back(e);
    const auto idx = uint32_t(entries_.size() - 1);
    if (entries_.size() * 4 > slots_.size() * 3) reindex(entries_.size()); // twice the slots
    else if (slot != kUnindexed) slots_[slot] = idx + 1;
    return idx;
}

uint32_t TextTable::push_back(const QString &s) {
    if (slots_.empty()) reindex(1);
    const size_t at = slotOf(s, hashOf(s));
    return append(s, slots_[at] ? kUnindexed : at); // an equal one indexed already answers
}

uint32_t TextTable::intern(QStringView s) {
    if (slots_.empty()) reindex(1);
    const size_t at = slotOf(s, hashOf(s));
    if (slots_[at]) return slots_[at] - 1;
    return append(s, at);
}

size_t TextTable::bytes() const {
    return text_.bytes() + entries_.size() * sizeof(Entry) + slots_.size() * sizeof(uint32_t);
}

} // namespace pr::report
