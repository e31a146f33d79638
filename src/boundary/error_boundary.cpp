#include "boundary/error_boundary.h"

#include <QString>
#include <exception>

#include "platform/catalog/catalog.h"
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/ui/ui.h"
#include "runtime/runtime.h"

namespace pr::boundary {
namespace {
QByteArray g_lastError;
bool g_lastCancelled = false;
}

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
    message = QStringLiteral("%1: %2").arg(QString::fromLatin1(exportName), message);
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
