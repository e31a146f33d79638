#pragma once
// Bytes in chunks that never move, addressed by a 32-bit place (chunk and
// offset): what is put stays where it is as more is added, and a copy holds
// its own bytes at the same places. The document's texts and glyph runs live
// in these.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pr::report {

class ByteArena {
public:
    static constexpr size_t kChunk = size_t(1) << 16;
    ByteArena() = default;
    ByteArena(ByteArena &&) noexcept = default;
    ByteArena &operator=(ByteArena &&) noexcept = default;
    ByteArena(const ByteArena &o);
    ByteArena &operator=(const ByteArena &o);
    // Room for n bytes aligned to `align` (at most 8); the place of the first.
    uint32_t put(size_t n, size_t align, uint8_t **out);
    const uint8_t *at(uint32_t place) const { return chunks_[place >> 16].get() + (place & 0xffffu); }
    size_t bytes() const { return held_; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<uint32_t> sizes_;
    size_t current_ = SIZE_MAX; // chunk small items go to
    size_t used_ = 0;           // bytes used in it
    size_t held_ = 0;
};

} // namespace pr::report
