#include "platform/ui/ui.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "platform/common/error.h"
#include "platform/settings/settings.h"

namespace pr::ui {
namespace {
uintptr_t g_owner = 0;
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
QPointer<QTranslator> g_qtTranslator;
void (*g_sink)(const QString &, const QString &) = nullptr;
int g_argc = 1;
char g_arg0[] = "printara";
char *g_argv[] = {g_arg0, nullptr};
} // namespace

void ensureApplication() {
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Fonts and pages need at least a GUI application; Qt would abort the
        // whole host on the first font without one.
        if (!qobject_cast<QGuiApplication *>(app))
            throw pr::Error(QStringLiteral("the host's Qt application object cannot draw (it is a QCoreApplication): "
                                           "create a QApplication before initdll"));
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Without a display a windowing platform would abort the process; the
        // frame-buffer and off-screen platforms need none.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Owned by the library for the rest of the process: a host without Qt gets one
    // application object, and destroying it while Qt objects still live would crash.
    new QApplication(g_argc, g_argv);
}

void setOwnerWindow(uintptr_t xid) {
    g_owner = xid;
    delete g_ownerWidget.data();
    g_ownerWidget = nullptr;
    delete g_foreign.data();
    g_foreign = nullptr;
    if (!xid || pr::settings::noDisplay() || !QCoreApplication::instance())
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

uintptr_t ownerWindow() { return g_owner; }
QWidget *ownerWidget() { return g_ownerWidget.data(); }

bool useQtTranslations(const QString &language) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator.data();
    }
    // Asked without ours in place: what is translated now, the host translated.
    if (QCoreApplication::translate("QPrintPreviewDialog", "Print") != QLatin1String("Print"))
        return false;
    if (language.isEmpty())
        return false;
    auto *t = new QTranslator(app);
    // "qt_bg_BG" falls back to "qt_bg"; that file pulls in qtbase_bg and the rest.
    if (!t->load(QStringLiteral("qt_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    g_qtTranslator = t;
    return true;
}

void setMessageSink(void (*sink)(const QString &, const QString &)) { g_sink = sink; }

void showMessage(const QString &title, const QString &text, Icon icon) {
    if (g_sink) {
        g_sink(title, text);
        return;
    }
    if (pr::settings::noDisplay() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The program name leads, as on every line a Linux program writes to stderr.
        const QString line = title == QLatin1String("Printara") ? text : title + QStringLiteral(": ") + text;
        std::fprintf(stderr, "Printara: %s\n", line.toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical
                    : icon == Icon::Warning ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    title, text, QMessageBox::Ok, ownerWidget());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace pr::ui
