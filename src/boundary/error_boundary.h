#pragma once
// Nothing thrown crosses an export: each export runs its body through guard(),
// which shows a failure the way the host expects (a message box owned by its
// window; no display: standard error), records it for PrintaraLastError() and
// returns normally.
#include <QByteArray>
#include <functional>

namespace pr::boundary {

void guard(const char *exportName, const std::function<void()> &body);
const char *lastError(); // code page 1251; "" after a call that succeeded
// Whether the last call ended because the user cancelled it (its error then
// says so in the catalogue's words, and no message box was shown).
bool lastCancelled();

} // namespace pr::boundary
