/*
 * Holds the print values shared process-wide and one host note that reading clears.
 */
#include "runtime/runtime.h"

#include <utility>

uint8_t ReportKind = 0;
QString ReportLogoPath;

namespace {
QString g_note;
}

void pr::noteForHost(const QString &text) { g_note = text; }

QString pr::takeNoteForHost() { return std::exchange(g_note, QString()); }
