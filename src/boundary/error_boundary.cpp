#include "boundary/error_boundary.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <functional>

#include "platform/catalog/catalog.h"
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/ui/ui.h"
#include "runtime/runtime.h"

namespace pr::boundary {
namespace {
QByteArray g_lastError;
bool g_lastCancelled = false;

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
    QString message;
    bool quiet = false;
    try {
        g_lastError.clear();
        g_lastCancelled = false;
        pr::takeNoteForHost();
        body();
        if (const QString note = pr::takeNoteForHost(); !note.isEmpty())
            g_lastError = pr::catalog::toCp1251(QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), note));
        return;
    } catch (const pr::CancelledError &e) {
        // The user asked for it: recorded for the host, no message box.
        g_lastCancelled = true;
        g_lastError = pr::catalog::toCp1251(QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), pr::_(e.message())));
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
    g_lastError = pr::catalog::toCp1251(message);
    if (quiet)
        return;
    try {
        pr::ui::showMessage(QStringLiteral("Printara"), message, pr::ui::Icon::Error);
    } catch (...) {
        // Showing the failure must not itself escape the export.
    }
}

const char *lastError() { return g_lastError.constData(); }

bool lastCancelled() { return g_lastCancelled; }

} // namespace pr::boundary
