#pragma once
// Whether an X server answers at a display, asked on the caller's thread
// within a time limit.
#include <functional>

namespace pr::windows {

enum class XServer {
    Answers, // it replied to a connection's set-up (accepting it or not)
    Silent,  // something takes the connection and does not reply in time
    Absent,  // no server where libxcb would look, or a name it cannot read
};

// Connects where xcb_connect would for `display` and sends the set-up
// xcb_connect would send, waiting at most `timeoutMs` in all. A server that
// answers is handed to `answered` while this connection is still open: a
// server whose only client it was would reset as it closed, and refuse the
// next connection for a moment.
XServer probeXServer(const char *display, int timeoutMs, const std::function<void()> &answered = {});

} // namespace pr::windows
