// The application object, the host's window and message boxes.
#include "platform/windows/module.h"
#include "platform/windows/xprobe.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace pr::windows {
namespace {
QPointer<QWidget> g_ownerWidget;
QPointer<QWindow> g_foreign;

// Qt makes a dialog transient for its parent's native window, which for the
// stand-in is never mapped, so window managers would not tie the dialog to the
// host. Each window shown under the stand-in is made transient for the host's
// window itself, just before it maps.
class OwnerFilter : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() != QEvent::Show || !g_foreign || !g_ownerWidget)
            return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || !w->isWindow() || w == g_ownerWidget)
            return false;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (p == g_ownerWidget) {
                if (QWindow *h = w->windowHandle())
                    h->setTransientParent(g_foreign);
                break;
            }
        }
        return false;
    }
};
OwnerFilter *g_filter = nullptr;
} // namespace

XAnswer xReachable(const QByteArray &display, int timeoutMs) {
    if (display.isEmpty())
        return XAnswer::Refuses;
    // A server that has just replied to the same set-up replies to
    // xcb_connect's too, which tells whether it accepts this process.
    bool accepted = false;
    const XServer server = probeXServer(display.constData(), timeoutMs, [&] {
        xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
        accepted = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c); // also frees a connection in error
    });
    if (server == XServer::Silent)
        return XAnswer::Silent;
    return accepted ? XAnswer::Accepts : XAnswer::Refuses;
}

void createApplication(int &argc, char **argv) {
    if (QCoreApplication::instance())
        return;
    // Owned by the library for the rest of the process: destroying it while
    // Qt objects still live would crash.
    new QApplication(argc, argv);
}

void setOwnerWindow(uintptr_t xid) {
    delete g_ownerWidget.data();
    g_ownerWidget = nullptr;
    delete g_foreign.data();
    g_foreign = nullptr;
    // Only the stand-in: without widgets there is nothing it could own.
    if (!xid || !widgetsAvailable())
        return;
    // A foreign window cannot be a QWidget parent directly; a native child-less
    // widget whose window handle is made transient for the host's window stands in
    // for it, so dialogs parented to it are owned by the host's window.
    QWindow *foreign = QWindow::fromWinId(WId(xid));
    if (!foreign)
        return;
    auto *w = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->winId();
    if (w->windowHandle())
        w->windowHandle()->setTransientParent(foreign);
    g_ownerWidget = w;
    g_foreign = foreign;
    if (!g_filter) {
        g_filter = new OwnerFilter;
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
}

QWidget *ownerWidget() { return g_ownerWidget.data(); }

void showMessage(const QString &title, const QString &text, Icon icon) {
    requireWidgets();
    QMessageBox box(icon == Icon::Error     ? QMessageBox::Critical
                    : icon == Icon::Warning ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    title, text, QMessageBox::Ok, ownerWidget());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace pr::windows
