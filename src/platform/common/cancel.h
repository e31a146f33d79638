#pragma once
// The user's cancel of the running print call.
//
// Long work polls it: a running query (between steps of the database engine),
// layout (per page), writing or printing (per page). The window that offers a
// cancel button installs the poll while it is shown, and its poll keeps that
// window responsive (so it is called often but must stay cheap: it throttles
// itself). Work that sees a cancel throws CancelledError; the exported
// boundary turns it into the user's message, and whatever was half made
// (a temporary file, a page) is dropped as for any other failure.
#include "platform/common/error.h"

#include <functional>
#include <utility>

namespace pr {

class CancelledError : public Error {
public:
    CancelledError() : Error(QStringLiteral(QT_TR_NOOP("The report was cancelled by the user"))) {}
};

namespace cancel {

inline std::function<bool()> &pollHook() {
    static std::function<bool()> hook;
    return hook;
}

// True once the user asked to stop the running call (false without a poll).
inline bool requested() {
    const auto &h = pollHook();
    return h && h();
}

inline void throwIfRequested() {
    if (requested())
        throw CancelledError();
}

// Installs a poll for its lifetime; the one before comes back afterwards.
class Scope {
public:
    explicit Scope(std::function<bool()> poll) : saved_(std::exchange(pollHook(), std::move(poll))) {}
    ~Scope() { pollHook() = std::move(saved_); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    std::function<bool()> saved_;
};

} // namespace cancel
} // namespace pr
