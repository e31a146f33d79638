#pragma once
// A one-byte form for the texts of a Bulgarian office: ASCII below 0x80, the
// basic Cyrillic letters U+0400-U+045F (Bulgarian and Russian, Ѐ to џ) from
// 0x80 to 0xDF, and from 0xE0 the 32 signs such texts use beside them
// (quotes „“ « », dashes, №, §, the no-break space...), all of them in code
// page 1251 too. Texts held in memory use it where every character fits, so
// a register's texts cost a byte a character, not two.
#include <array>
#include <cstdint>

namespace pr::onebyte {

inline constexpr char16_t kSigns[32] = {
    0x00A0, 0x00AB, 0x00BB, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
    0x2022, 0x2026, 0x2116, 0x00A7, 0x00B0, 0x00B1, 0x00B7, 0x00A9, 0x00AE, 0x2122, 0x20AC,
    0x2030, 0x2039, 0x203A, 0x00AD, 0x00B5, 0x00B6, 0x2020, 0x2021, 0x00A4, 0x00A6,
};

inline constexpr std::array<char16_t, 256> kDecode = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 0x80; ++b) t[size_t(b)] = char16_t(b);
    for (int b = 0x80; b < 0xE0; ++b) t[size_t(b)] = char16_t(0x400 + b - 0x80);
    for (int b = 0xE0; b < 0x100; ++b) t[size_t(b)] = kSigns[b - 0xE0];
    return t;
}();

inline char16_t decode(uint8_t b) { return kDecode[b]; }

// The byte for one of the signs, or -1.
inline int signByte(char16_t c) {
    switch (c) {
#define PR_ONEBYTE_SIGN(i) \
    case kSigns[i]: return 0xE0 + i;
        PR_ONEBYTE_SIGN(0) PR_ONEBYTE_SIGN(1) PR_ONEBYTE_SIGN(2) PR_ONEBYTE_SIGN(3) PR_ONEBYTE_SIGN(4)
        PR_ONEBYTE_SIGN(5) PR_ONEBYTE_SIGN(6) PR_ONEBYTE_SIGN(7) PR_ONEBYTE_SIGN(8) PR_ONEBYTE_SIGN(9)
        PR_ONEBYTE_SIGN(10) PR_ONEBYTE_SIGN(11) PR_ONEBYTE_SIGN(12) PR_ONEBYTE_SIGN(13) PR_ONEBYTE_SIGN(14)
        PR_ONEBYTE_SIGN(15) PR_ONEBYTE_SIGN(16) PR_ONEBYTE_SIGN(17) PR_ONEBYTE_SIGN(18) PR_ONEBYTE_SIGN(19)
        PR_ONEBYTE_SIGN(20) PR_ONEBYTE_SIGN(21) PR_ONEBYTE_SIGN(22) PR_ONEBYTE_SIGN(23) PR_ONEBYTE_SIGN(24)
        PR_ONEBYTE_SIGN(25) PR_ONEBYTE_SIGN(26) PR_ONEBYTE_SIGN(27) PR_ONEBYTE_SIGN(28) PR_ONEBYTE_SIGN(29)
        PR_ONEBYTE_SIGN(30) PR_ONEBYTE_SIGN(31)
#undef PR_ONEBYTE_SIGN
    default: return -1;
    }
}

// The byte for c, or -1 when the form has none.
inline int encode(char16_t c) {
    if (c < 0x80) return c;
    if (char16_t(c - 0x400) < 0x60) return c - 0x400 + 0x80;
    return signByte(c);
}

} // namespace pr::onebyte
