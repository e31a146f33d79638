#pragma once
// Outputs: every one is a replay of the same Document.
#include <QString>
#include <functional>
#include "platform/report/document.h"
#include "platform/report/engine.h"

class QDialog;
class QPainter;

namespace pr::report::output {

// Replays page `page` onto `painter`, whose device shows the sheet with
// `dotsPerMm` device units per millimetre and its origin at the sheet's
// top-left corner (less `offsetMm`, the device's unprintable margin, when the
// device's origin lies at its printable area).
void renderPage(const Document &doc, int page, QPainter &painter, double dotsPerMm, QPointF offsetMm = {});

// Writes the whole document as PDF (fonts embedded, text extractable; PDF/A-1b
// when pdfA). Written to a temporary file beside `path`, synced and renamed on
// success, so no half-written file is left under the final name; temporary
// files of writers that died are removed. Throws EngineError with the system's
// reason (a full disk, a read-only or missing folder).
// `progress` is told each page as it is written (1-based, of the page count);
// when it returns false the write stops with CancelledError and no file is left.
using PageProgress = std::function<bool(int page, int pageCount)>;
// The writer and its options come from the [Output] settings.
void writePdf(const Document &doc, const QString &path, bool pdfA, const PageProgress &progress = {});
namespace pdf { struct Options; }
// The library's writer with the options given (benchmarks, tests).
void writePdf(const Document &doc, const QString &path, const pdf::Options &options, const PageProgress &progress = {});
// Qt's writer, replaying the same display list (comparisons).
void writeQtPdf(const Document &doc, const QString &path, bool pdfA);
// Whether some process is writing a file that will get this name.
bool isBeingWritten(const QString &path);

// One page as PNG at `dpi`.
void writePng(const Document &doc, int page, const QString &path, int dpi);

// The system's default printer (job title from the engine); shows the status
// window "Printing page %p" with cancel. Throws EngineError when no printer.
void print(const Document &doc, const EngineSystem &engine);

// Modal preview (QPrintPreviewDialog, maximized, zoom, titled, owned by the
// engine's owner window, printing allowed). Without a display the preview is
// written as PDF into settings::pdfOutputFolder() and the path is reported on
// standard error; returns that path ("" when shown on screen).
QString preview(const Document &doc, const EngineSystem &engine);

// Tests: preview() calls this hook with the dialog once it is shown and
// zoomed, inside its modal loop; the hook may inspect, grab and close it.
extern std::function<void(QDialog *)> previewShownHook;
// Tests: show the preview dialog even where there is no display (offscreen
// platform), instead of writing the PDF.
void setForceOnScreenPreview(bool on);

// Sends to the engine's default destination. Returns the file written, if any.
QString deliver(const Document &doc, const EngineSystem &engine);

// Status window while pages are generated or printed: `format` with "%p"
// replaced by the page number; update() returns false once the user cancelled.
// Without a display it shows nothing and never cancels.
class StatusWindow {
public:
    StatusWindow(const EngineSystem &engine, const QString &format);
    ~StatusWindow();
    bool update(int page);
private:
    struct Impl;
    Impl *d;
};

} // namespace pr::report::output
