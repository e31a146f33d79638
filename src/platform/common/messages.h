#pragma once
// A host that shows the library's messages itself (PrintaraSetMessageHandler):
// every text that would go into a message box, or to standard error in its
// place, goes to the host's handler instead, and nothing is written.
#include <QString>
#include <functional>

namespace pr::messages {

using Handler = std::function<void(const QString &text, bool error)>;

inline Handler &hostHandler() {
    static Handler h;
    return h;
}

// Hands the text to the host's handler; false when the host has none.
inline bool toHost(const QString &text, bool error) {
    const Handler &h = hostHandler();
    if (!h)
        return false;
    h(text, error);
    return true;
}

} // namespace pr::messages
