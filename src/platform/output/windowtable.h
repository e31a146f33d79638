#pragma once
// The window module (libprintara-windows.so): everything that needs Qt
// Widgets or a printer, loaded only when a window or a printer is wanted, so
// a process that only writes PDF never loads those libraries.
//
// The core and the module meet through two tables of function pointers and
// nothing else. The module links none of the core's libraries: the core's
// process state (the settings, the host's turn, the cancel poll, the font
// caches) must exist once, in the core, and the module reaches it only
// through the core's table. Header code with no state (Document's inline
// accessors, QString helpers, the error classes) may be compiled into both.
#include <QByteArray>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/display/document.h"
#include "platform/output/options.h"

class QDateTime;
class QDialog;
class QPageLayout;
class QPageSize;
class QPainter;
class QWidget;

namespace pr::windows {

// Raised whenever either table changes: a module left over from another build
// is refused instead of being called through a table of another shape.
constexpr int kTablesVersion = 1;

// What the core lends the module.
struct CoreTable {
    int version;
    std::size_t size;
    // Drawing and writing.
    void (*renderPage)(const report::Document &doc, int page, QPainter &painter, double dotsPerMm, QPointF offsetMm);
    void (*writePdf)(const report::Document &doc, const QString &path, bool pdfA,
                     const std::function<bool(int page, int pageCount)> &progress);
    report::PlacedText (*placeText)(const report::Document &doc, const report::Primitive &prim);
    const report::TextMetrics &(*metricsFor)(const report::FontSpec &font);
    QString (*documentText)(const report::Document &doc, std::size_t index);
    QString (*pdfFileName)(const report::Document &doc, const QString &stamp);
    QPageSize (*standardPaper)(int paperCode);
    QPageLayout (*sheetLayout)(const report::Document &doc);
    // Settings and the process's state.
    QString (*pdfOutputFolder)();
    bool (*pdfA)();
    QDateTime (*now)();
    bool (*noDisplay)();
    void (*setUnreachableDisplay)(const QString &reason);
    void (*yieldToHost)();
    // The status window of the running call (handles are StatusWindow objects).
    void *(*statusOpen)(const report::EngineSystem &engine, QWidget *parent);
    void (*statusClose)(void *status);
    void *(*statusCurrent)();
    bool (*statusUpdate)(void *status, const QString &format, int page, int pageCount);
    void (*statusHide)(void *status);
    // Tests look at the preview once it has painted.
    void (*previewShown)(QDialog *window);
};

enum class Icon { Information, Warning, Error };

// What the module gives back. Every call that would make a widget throws
// EngineError where the application object is not a QApplication (Qt would
// end the host's process).
struct WindowTable {
    int version;
    std::size_t size;
    // Whether an X server answers at `display` and lets this process in.
    bool (*xReachable)(const QByteArray &display);
    // The QApplication, for a process that has no application object yet.
    void (*createApplication)(int &argc, char **argv);
    // The stand-in widget for the host's window (0: none) and the widget itself.
    void (*setOwnerWindow)(uintptr_t xid);
    QWidget *(*ownerWidget)();
    // A modal message box owned by the host's window.
    void (*showMessage)(const QString &title, const QString &text, Icon icon);
    // The preview window, modal, until the user closes it.
    void (*preview)(const report::Document &doc, const report::EngineSystem &engine);
    // The default printer (EngineError when there is none).
    void (*print)(const report::Document &doc, const report::EngineSystem &engine);
    // The default printer's unprintable margins (left, top, right, bottom, mm) on
    // the paper given; false when there is no printer.
    bool (*printerMargins)(int paperCode, double widthMm, double heightMm, report::Orientation orientation,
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

// The module's one entry point: takes the core's table (kept for the life of
// the process) and returns the module's, or nullptr for a table of another
// version.
// Exported as "printara_windows_open" (module.cpp). A program built with the
// window code in finds it, and the module finds the core's table by
// "printara_core_in_process", at link time: both are weak references there,
// absent (null) in the shared library, which loads the module instead.
using Entry = const WindowTable *(*)(const CoreTable *core);

// In the module: the core's table handed over at the entry.
const CoreTable &core();

} // namespace pr::windows
