#pragma once
// Process-wide values of the library: the lowest floor of the system's own
// code, so every higher floor may read them without reaching up.
#include <QString>
#include <cstdint>

// The report being produced (0 to 9); the first statement of every print function sets it.
extern uint8_t ReportKind;
// The logo picture found once at load, or empty.
extern QString ReportLogoPath;

namespace pr {
// What a call told the user before it returned normally ("nothing found"):
// the boundary hands it to the host as the call's PrintaraLastError, so a host
// without eyes on the screen learns of it too.
void noteForHost(const QString &text);
// The note of the running call, cleared.
QString takeNoteForHost();
} // namespace pr
