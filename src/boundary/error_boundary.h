#pragma once
// Nothing thrown crosses an export: each export runs its body through guard(),
// which shows a failure the way the host expects (a message box owned by its
// window; no display: standard error), records it for PrintaraLastError() and
// returns normally.
#include <QByteArray>
#include <functional>

namespace pr::boundary {

// A call made while another runs (from the host's progress handler, a message
// box's event loop or another thread) is refused as busy: it records so for
// its own thread and changes nothing; the running call goes on.
void guard(const char *exportName, const std::function<void()> &body);
// For the exports that only set something up and record no result of their
// own (the progress handler): refused as busy while a call runs, as above;
// otherwise the body runs and the last result stays as it was. It must not throw.
void outsideCalls(const char *exportName, const std::function<void()> &body);
// Per thread, code page 1251; "" after a call that succeeded.
const char *lastError();
// Per thread: whether the last call ended because the user cancelled it (its error then
// says so in the catalogue's words, and no message box was shown).
bool lastCancelled();
// Whether a call is running on the calling thread (the host's handler inside it).
bool onCallThread();

} // namespace pr::boundary
