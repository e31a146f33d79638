#pragma once
// Statistics category titles. They belong to the process, not to a data
// module: they hold their initial texts from load until the caption
// translator first runs, and its last translations afterwards.
#include <QString>
#include <array>

namespace pr::i18n {

extern std::array<QString, 12> ResolutionTitles;
extern std::array<QString, 6> DocumentTitles;

// Bounds-checked reads for the statistics builder ("" outside the list).
QString resolutionTitle(int index);
QString documentTitle(int index);

// Back to the initial texts, as after loading the library (tests).
void resetTitles();

} // namespace pr::i18n
