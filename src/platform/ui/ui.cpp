#include "platform/ui/ui.h"

#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/common/messages.h"
#include "platform/output/sink.h"
#include "platform/output/windowmodule.h"
#include "platform/settings/settings.h"

namespace pr::ui {
namespace {
QPointer<QTranslator> g_qtTranslator;
int g_argc = 3;
char g_arg0[] = "printara";
char g_arg1[] = "-platform";
QByteArray g_platform; // lives as long as the application that was given it
char *g_argv[] = {g_arg0, g_arg1, nullptr, nullptr};

// A server that takes the connection and never answers would hold every
// call, a PDF's included, in Qt's own connection: it is treated as absent.
constexpr int kDisplayAnswerMs = 2000;

// What an X server at `display` answers this process: asked by the window
// module, which a display that answers will need anyway.
pr::windows::XAnswer askDisplay(const QByteArray &display) {
    if (display.isEmpty())
        return pr::windows::XAnswer::Refuses;
    return pr::report::output::windowModule().xReachable(display, kDisplayAnswerMs);
}

// Whether a Wayland compositor listens where the client library would look.
bool waylandReachable() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true; // a socket handed over by the parent: nothing to look up
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray path = name.startsWith('/') ? name : runtime + '/' + name;
    if (!name.startsWith('/') && runtime.isEmpty())
        return false;
    sockaddr_un addr{};
    if (std::size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool pluginInstalled(const QString &name) {
    QStringList dirs;
    for (const QString &d : qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    for (const QString &d : QCoreApplication::libraryPaths())
        dirs << d + QStringLiteral("/platforms");
    const QString file = QStringLiteral("libq%1.so").arg(name);
    for (const QString &d : dirs)
        if (QFileInfo::exists(QDir(d).filePath(file)))
            return true;
    return false;
}

// The platform the application is created on: the first that Qt would try
// and that can work now. Qt itself ends the process when none of its
// candidates starts, so an X server that is gone or refuses us, or a missing
// plugin, is found here first; then the application runs off screen and
// `problem` says why when the environment named a display.
QByteArray choosePlatform(QString &problem) {
    QByteArrayList candidates = qgetenv("QT_QPA_PLATFORM").split(';');
    candidates.removeAll(QByteArray());
    if (candidates.isEmpty()) // Qt's own choice on a desktop of either kind
        candidates = qgetenv("XDG_SESSION_TYPE") == "wayland" ? QByteArrayList{"wayland", "xcb"} : QByteArrayList{"xcb"};
    const QByteArray display = qgetenv("DISPLAY");
    for (const QByteArray &candidate : candidates) {
        const qsizetype colon = candidate.indexOf(':'); // "vnc:size=800x600" is "vnc"
        const QByteArray name = colon < 0 ? candidate : candidate.left(colon);
        if (!pluginInstalled(QString::fromLatin1(name))) {
            // A desktop plugin is missed only where its display is named.
            const bool named = name == "xcb" ? !display.isEmpty()
                               : name.startsWith("wayland") ? !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                                            : true;
            if (problem.isEmpty() && named)
                problem = QStringLiteral("the Qt platform plugin \"%1\" is not installed").arg(QString::fromLatin1(name));
            continue;
        }
        if (name == "xcb") {
            const pr::windows::XAnswer answer = askDisplay(display);
            if (answer == pr::windows::XAnswer::Accepts)
                return candidate;
            if (!display.isEmpty())
                problem = (answer == pr::windows::XAnswer::Silent
                               ? QStringLiteral("the display \"%1\" named in DISPLAY does not answer (%2 s)")
                                     .arg(pr::quoteForMessage(QString::fromLocal8Bit(display)))
                                     .arg(kDisplayAnswerMs / 1000)
                               : QStringLiteral("the display \"%1\" named in DISPLAY cannot be opened")
                                     .arg(pr::quoteForMessage(QString::fromLocal8Bit(display))));
            continue;
        }
        if (name.startsWith("wayland")) {
            if (waylandReachable())
                return candidate;
            if (problem.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
                problem = QStringLiteral("the Wayland display \"%1\" named in WAYLAND_DISPLAY cannot be opened")
                              .arg(pr::quoteForMessage(qEnvironmentVariable("WAYLAND_DISPLAY")));
            continue;
        }
        return candidate; // off screen, a frame buffer, VNC: no display to look for
    }
    return QByteArrayLiteral("offscreen");
}

// Qt's own messages, from the application the library made for a host
// without one. Its warnings are about the host's environment (no
// XDG_RUNTIME_DIR, a runtime folder's permissions), not about a print, and a
// print that succeeds says nothing; what fails reaches the host as the
// library's own error. A critical message goes where the library's messages
// go without a display: standard error, after the library's name.
void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "Printara: Qt: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Only while no one else has a say: a host's own handler stays the host's,
// and someone who asks Qt for its messages gets them as Qt prints them.
void routeQtMessages() {
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") || !qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        return;
    const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    const QtMessageHandler none = qInstallMessageHandler(nullptr); // Qt's answer when there is none
    qInstallMessageHandler(previous == none ? qtMessage : previous);
}
} // namespace

void ensureApplication() {
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Fonts and pages need at least a GUI application; Qt would abort the
        // whole host on the first font without one.
        if (!qobject_cast<QGuiApplication *>(app))
            throw pr::Error(QStringLiteral("the host's Qt application object cannot draw (it is a QCoreApplication): "
                                           "create a QApplication before initdll"));
        // The host's own widgets application: windows are expected, and the
        // module's errors are better met here than in the middle of a print.
        if (app->inherits("QApplication"))
            pr::report::output::windowModule();
        return;
    }
    // Chosen by its name on the command line, so the host's environment, which its
    // own children inherit, stays as it was.
    QString problem;
    g_platform = choosePlatform(problem);
    g_argv[2] = g_platform.data();
    g_argc = 3;
    const bool offscreen = g_platform == "offscreen";
    pr::settings::setUnreachableDisplay(offscreen ? problem : QString());
    routeQtMessages();
    // Owned by the library for the rest of the process: a host without Qt gets one
    // application object, and destroying it while Qt objects still live would crash.
    // Off screen nothing is shown, so the widget libraries are not even loaded: a
    // GUI application draws and writes everything; the window module comes when a
    // printer is used.
    if (offscreen)
        new QGuiApplication(g_argc, g_argv);
    else
        pr::report::output::windowModule().createApplication(g_argc, g_argv);
}

void setOwnerWindow(uintptr_t xid) {
    // Without the module loaded there are no widgets to own, and without a
    // display nothing to stand in for.
    if (pr::report::output::windowModuleLoaded())
        pr::report::output::windowModule().setOwnerWindow(pr::settings::noDisplay() ? 0 : xid);
}

QWidget *ownerWidget() {
    return pr::report::output::windowModuleLoaded() ? pr::report::output::windowModule().ownerWidget() : nullptr;
}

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

void showMessage(const QString &title, const QString &text, Icon icon) {
    if (pr::report::output::Sink *sink = pr::report::output::Sink::current(); sink && sink->message(title, text))
        return;
    // A box's title other than the library's name says what the text is about.
    const QString line = title == QLatin1String("Printara") ? text : title + QStringLiteral(": ") + text;
    if (pr::messages::toHost(line, icon == Icon::Error))
        return;
    QString reason; // why a box could not be shown, told after the text
    const QCoreApplication *app = QCoreApplication::instance();
    if (!pr::settings::noDisplay() && app && app->inherits("QApplication")) {
        try {
            pr::hostturn::yield(); // the box's event loop is the host's turn
            pr::report::output::windowModule().showMessage(
                title, text, icon == Icon::Error     ? pr::windows::Icon::Error
                             : icon == Icon::Warning ? pr::windows::Icon::Warning
                                                     : pr::windows::Icon::Information);
            return;
        } catch (const pr::Error &e) {
            reason = e.message();
        }
    }
    // The program name leads, as on every line a Linux program writes to stderr.
    std::fprintf(stderr, "Printara: %s\n", line.toUtf8().constData());
    if (!reason.isEmpty())
        std::fprintf(stderr, "Printara: %s\n", reason.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace pr::ui
