#include "platform/display/bytearena.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pr::report {

ByteArena::ByteArena(const ByteArena &o) : current_(o.current_), used_(o.used_), held_(o.held_) {
    chunks_.reserve(o.chunks_.size());
    for (size_t i = 0; i < o.chunks_.size(); ++i) {
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(o.sizes_[i]));
        std::memcpy(chunks_.back().get(), o.chunks_[i].get(), o.sizes_[i]);
    }
    sizes_ = o.sizes_;
}

ByteArena &ByteArena::operator=(const ByteArena &o) {
    if (this != &o) *this = ByteArena(o);
    return *this;
}

uint32_t ByteArena::put(size_t n, size_t align, uint8_t **out) {
    // A long item has a chunk of its own; the current one goes on taking small ones.
    const bool own = n > kChunk / 4;
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (own || current_ == SIZE_MAX || at + n > kChunk) {
        if (chunks_.size() >= (size_t(1) << 16))
            throw std::length_error("a document's texts and glyphs exceed 4 GB");
        const size_t size = own ? std::max<size_t>(n, 1) : kChunk;
        chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
        sizes_.push_back(uint32_t(size));
        at = 0;
        if (!own) current_ = chunks_.size() - 1;
    }
    const size_t chunk = own ? chunks_.size() - 1 : current_;
    if (!own) used_ = at + n;
    held_ += n;
    *out = chunks_[chunk].get() + at;
    return uint32_t(chunk << 16 | at);
}

} // namespace pr::report
