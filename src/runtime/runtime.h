#pragma once
// Process-wide values of the library: the lowest floor of the system's own
// code, so every higher floor may read them without reaching up.
#include <QString>
#include <cstdint>

// The report being produced (0 to 9); the first statement of every print function sets it.
extern uint8_t ReportKind;
// The logo picture found once at load, or empty.
extern QString ReportLogoPath;
