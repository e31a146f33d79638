#pragma once
// Lengths as the system's 8-bit (code page 1251) texts count them: one
// character a code point. A character outside the Basic Multilingual Plane is
// a surrogate pair in a QString and one byte ("?") in the 8-bit text, so it
// counts once, and no cut falls between the two halves.
#include <QString>
#include <QStringView>

namespace pr {

inline qsizetype eightBitLength(QStringView s) {
    qsizetype n = s.size();
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i].isHighSurrogate() && s[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    return n;
}

// The first n characters of s, counted so.
inline QString eightBitLeft(const QString &s, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype i = 0;
    for (qsizetype chars = 0; i < s.size() && chars < n; ++chars)
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    return i >= s.size() ? s : s.left(i);
}

} // namespace pr
