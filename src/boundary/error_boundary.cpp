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
// message itself to a few lines.
QString cutLong(const QString &message, const std::function<qsizetype(qsizetype from, qsizetype &end)> &nextSpan) {
    QString out;
    qsizetype i = 0;
    for (qsizetype end = 0, start; (start = nextSpan(i, end)) >= 0; i = end) {
        out += QStringView(message).mid(i, start - i);
        out += pr::quoteForMessage(message.mid(start, end - start));
    }
    out += QStringView(message).mid(i);
    return out;
}

QString bounded(const QString &message) {
    qsizetype searchFrom = 0; // past the closing quote of the span before
    const QString quotesCut = cutLong(message, [&](qsizetype, qsizetype &end) -> qsizetype {
        const qsizetype open = message.indexOf(u'"', searchFrom);
        const qsizetype close = open < 0 ? -1 : message.indexOf(u'"', open + 1);
        if (close < 0)
            return -1;
        searchFrom = close + 1;
        end = close;
        return open + 1;
    });
    QString out = cutLong(quotesCut, [&](qsizetype from, qsizetype &end) -> qsizetype {
        for (qsizetype i = from; i < quotesCut.size(); ++i) {
            if (quotesCut[i].isSpace())
                continue;
            qsizetype j = i;
            while (j < quotesCut.size() && !quotesCut[j].isSpace())
                ++j;
            if (j - i > 200) {
                end = j;
                return i;
            }
            i = j;
        }
        return -1;
    });
    constexpr qsizetype kMaxMessage = 2000;
    if (out.size() > kMaxMessage)
        out = out.left(kMaxMessage) + QChar(0x2026);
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
