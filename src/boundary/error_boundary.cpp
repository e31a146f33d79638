#include "boundary/error_boundary.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <thread>
#include <exception>
#include <functional>

#include "platform/catalog/catalog.h"
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/ui/ui.h"
#include "runtime/runtime.h"

namespace pr::boundary {
namespace {
// Each thread reads the result of its own last call: a call refused on another
// thread, or inside the host's progress handler, does not overwrite the result
// the running call reports when it returns.
thread_local QByteArray t_lastError;
thread_local bool t_lastCancelled = false;

// One call at a time: every export shares the data module, the chart form and
// the project parameters, and the host's own code runs inside a call (its
// progress handler, the events of a message box or of the preview). A call
// that starts while another runs, on this thread or any other, is refused
// before it touches anything.
std::atomic<bool> g_callRunning{false};
// The thread of the running call (meaningful while g_callRunning is set).
std::atomic<std::thread::id> g_callThread{};

class CallSlot {
public:
    CallSlot() {
        bool expected = false;
        taken_ = g_callRunning.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
        if (taken_)
            g_callThread.store(std::this_thread::get_id(), std::memory_order_release);
    }
    ~CallSlot() {
        if (taken_)
            g_callRunning.store(false, std::memory_order_release);
    }
    CallSlot(const CallSlot &) = delete;
    CallSlot &operator=(const CallSlot &) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

// The refusal is only recorded: a message box would run an event loop on the
// caller's thread (or a widget on a thread that may not have one), and the
// running call's own windows stay as they are.
void refuseBusy(const char *exportName) {
    t_lastCancelled = false;
    t_lastError = QByteArray(exportName) +
                  ": busy: another call of the library is still running (the host called it from its progress "
                  "handler, from a message box or from another thread); this call was refused and changed nothing";
}

// A message quotes at most the start of a text it blames: every quoted span
// and every run without a space (the database's own messages quote whole
// tokens, with or without quotes) is cut to its first 200 characters, and the
// message itself to a few lines. One pass, so a span already cut is not cut
// again with its quotes counted in.
QString bounded(const QString &message) {
    const qsizetype n = message.size();
    const qsizetype lastQuote = message.lastIndexOf(u'"'); // a quote before it has a closing one
    QString out;
    out.reserve(std::min<qsizetype>(n, 4096));
    qsizetype i = 0;
    while (i < n) {
        const QChar c = message[i];
        if (c == u'"' && i < lastQuote) {
            const qsizetype close = message.indexOf(u'"', i + 1);
            out += u'"';
            out += pr::quoteForMessage(message.mid(i + 1, close - i - 1));
            out += u'"';
            i = close + 1;
        } else if (c.isSpace()) {
            out += c;
            ++i;
        } else {
            qsizetype j = i + 1;
            while (j < n && !message[j].isSpace() && !(message[j] == u'"' && j < lastQuote))
                ++j;
            out += pr::quoteForMessage(message.mid(i, j - i));
            i = j;
        }
        constexpr qsizetype kMaxMessage = 2000;
        if (out.size() > kMaxMessage)
            return out.left(kMaxMessage) + QChar(0x2026);
    }
    return out;
}
} // namespace

void guard(const char *exportName, const std::function<void()> &body) {
    const CallSlot slot;
    if (!slot.taken())
        return refuseBusy(exportName);
    QString message;
    bool quiet = false;
    // The result is written when the call ends: what a refused call recorded
    // on this thread meanwhile (from the host's handler) is replaced by it.
    try {
        t_lastError.clear();
        t_lastCancelled = false;
        pr::takeNoteForHost();
        body();
        t_lastError.clear();
        t_lastCancelled = false;
        if (const QString note = pr::takeNoteForHost(); !note.isEmpty())
            t_lastError = pr::catalog::toCp1251(QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), note));
        return;
    } catch (const pr::CancelledError &e) {
        // The user asked for it: recorded for the host, no message box.
        t_lastCancelled = true;
        t_lastError = pr::catalog::toCp1251(QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), pr::_(e.message())));
        return;
    } catch (const pr::QuietError &e) {
        message = e.message();
        quiet = true;
    } catch (const pr::Error &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown failure");
    }
    message = QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), bounded(message));
    const QByteArray recorded = pr::catalog::toCp1251(message);
    t_lastError = recorded;
    t_lastCancelled = false;
    if (quiet)
        return;
    try {
        pr::ui::showMessage(QStringLiteral("Printara"), message, pr::ui::Icon::Error);
    } catch (...) {
        // Showing the failure must not itself escape the export.
    }
    // A call refused while the box was up recorded its own refusal here.
    t_lastError = recorded;
    t_lastCancelled = false;
}

void outsideCalls(const char *exportName, const std::function<void()> &body) {
    const CallSlot slot;
    if (!slot.taken())
        return refuseBusy(exportName);
    body();
}

const char *lastError() { return t_lastError.constData(); }

bool lastCancelled() { return t_lastCancelled; }

bool onCallThread() {
    return g_callRunning.load(std::memory_order_acquire) &&
           g_callThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

} // namespace pr::boundary
