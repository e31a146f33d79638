#pragma once
// The window module (libprintara-windows.so): everything that needs Qt
// Widgets or a printer, loaded only when a window or a printer is wanted, so
// a process that only writes PDF never loads those libraries.
//
// The core and the module meet through one table, the module's, and nothing
// else. The module links none of the core's libraries and calls none of its
// functions by name: the core's process state (the settings, the host's turn,
// the cancel poll, the font caches) must exist once, in the core. What a
// window needs of the core comes with the call that opens it: a Sheets, the
// document with the core's own work on it (drawing a page, finding a text,
// writing the PDF, a status window). Header code with no state (Document's
// inline accessors, QString helpers, the error classes) may be compiled into
// both.
#include <QByteArray>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/document.h"
#include "platform/output/options.h"

class QDialog;
class QPainter;
class QWidget;

namespace pr::windows {

// Raised whenever the table or what its calls are given changes shape: a
// module left over from another build is refused instead of being called
// through a table of another shape.
constexpr int kTableVersion = 3;

// Told each page as it is done (1-based, of the page count); false stops.
using PageProgress = std::function<bool(int page, int pageCount)>;

// A text found in the document: its page (0-based) and its box on the sheet (mm).
struct Hit {
    int page;
    QRectF boxMm;
};

// A document handed to the module for a window or a printer.
struct Sheets {
    const report::Document *doc = nullptr;
    const report::EngineSystem *engine = nullptr;
    // The paper the report asks of a printer (invalid: the printer's own) and,
    // for a printer that is only a file, the sheet it was designed on.
    QPageSize paper, designed;
    // Where "Save as PDF" proposes to write.
    QString pdfPath;
    // Replays a page (0-based) as output::renderPage does.
    std::function<void(int page, QPainter &painter, double dotsPerMm, QPointF offsetMm)> render;
    // Every place a text occurs (case-insensitive), in page order.
    std::function<std::vector<Hit>(const QString &text)> find;
    // The PDF of the document at `path`; throws as output::writePdf.
    std::function<void(const QString &path, const PageProgress &progress)> writePdf;
    // Runs `work` under a status window that shows `format` for each page:
    // with `parent`, one of its own owned by it, else the running call's.
    std::function<void(QWidget *parent, const QString &format, const std::function<void(const PageProgress &)> &work)>
        withStatus;
    // The preview once it is shown and has painted, inside its modal loop
    // (the output sink's look; empty when nobody looks).
    std::function<void(QDialog *window)> shown;
};

enum class Icon { Information, Warning, Error };
// What an X server said to the connection set-up.
enum class XAnswer { Accepts, Refuses, Silent };

// What the module offers. Every call that would make a widget throws
// EngineError where the application object is not a QApplication (Qt would
// end the host's process).
struct WindowTable {
    int version;
    std::size_t size;
    // Whether an X server at `display` lets this process in, refuses it (or
    // is not there), or says nothing within `timeoutMs`.
    XAnswer (*xReachable)(const QByteArray &display, int timeoutMs);
    // The QApplication, for a process that has no application object yet.
    void (*createApplication)(int &argc, char **argv);
    // The stand-in widget for the host's window (0: none) and the widget itself.
    void (*setOwnerWindow)(uintptr_t xid);
    QWidget *(*ownerWidget)();
    // A modal message box owned by the host's window.
    void (*showMessage)(const QString &title, const QString &text, Icon icon);
    // The preview window, modal, until the user closes it.
    void (*preview)(const Sheets &sheets);
    // The engine's printer (printerName, else the default one), the pages
    // told to `progress` (EngineError when there is no such printer,
    // CancelledError when progress said stop).
    void (*print)(const Sheets &sheets, const PageProgress &progress);
    // The unprintable margins (left, top, right, bottom, mm) of the printer
    // named ("" for the default one) on the paper given (invalid: the
    // printer's own); false when there is no such printer.
    bool (*printerMargins)(const QString &printerName, const QPageSize &paper, report::Orientation orientation,
                           double margins[4]);
    // The status window's dialog: opened, shown with a line (redrawn when
    // `redraw` or when hidden), hidden, closed. show returns whether the user
    // pressed Cancel.
    void *(*progressOpen)(const report::EngineSystem &engine, QWidget *parent);
    bool (*progressShow)(void *dialog, const QString &title, const QString &line, int page, int pageCount,
                         bool redraw);
    void (*progressHide)(void *dialog);
    void (*progressClose)(void *dialog);
};

// The module's one entry point, exported as "printara_windows_table": its
// table, or nullptr when the core asks for another version.
using Entry = const WindowTable *(*)(int version);

} // namespace pr::windows
