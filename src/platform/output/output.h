#pragma once
// Outputs: every one is a replay of the same Document.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include "platform/display/document.h"
#include "platform/output/options.h"

class QPainter;
class QWidget;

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

// The engine's printer (printerName, else the system's default one; job title
// from the engine); shows the status window "Printing page %p of %n" with
// cancel. Throws EngineError when there is no such printer, CancelledError
// when the user cancelled (the job is aborted).
void print(const Document &doc, const EngineSystem &engine);

// Modal preview window over the display list (maximized, zoomed and titled by
// the engine, owned by the engine's owner window, printing allowed as the
// engine says). Without a display the preview is written as PDF into
// settings::pdfOutputFolder() and the path is reported on standard error;
// returns that path ("" when shown on screen).
QString preview(const Document &doc, const EngineSystem &engine);

// Sends to the engine's default destination (Folder: a new file named by the
// report's title and the time), or to the program's Sink (sink.h).
// Returns the file written, if any.
QString deliver(const Document &doc, const EngineSystem &engine);

// A PDF file name for the document: its title and `stamp`, with what a file
// name cannot hold replaced.
QString pdfFileName(const Document &doc, const QString &stamp);

// A host's own display of progress (the command-line host's line on a
// terminal): told the status line at every page, and a few times a second
// while other work (a query) runs; returning false cancels the running call,
// as the status window's button does. While the preview is shown it is asked
// a few times a second with an empty line; false closes the preview as a cancel.
using ProgressListener = std::function<bool(const QString &line, int page, int pageCount)>;
void setProgressListener(ProgressListener listener);

// How far a print call is, as its status window tells it (and, as numbers,
// PrintaraGetProgress).
struct Progress {
    enum class Stage { Preparing, LayingOut, Writing, Printing };
    enum class Unit { Pages, Documents, Rows };
    Stage stage = Stage::Preparing;
    int page = 0, pageCount = 0; // as a progress listener hears them (count 0: not known yet)
    Unit unit = Unit::Pages;     // what done and total count
    int done = 0, total = 0;     // total 0: not known
    int secondsLeft = -1;        // -1: not estimated yet
};

// The seconds left of a stage that has done `done` of `total` in `elapsedMs`,
// at the pace so far; -1 before the pace tells anything (the first two
// seconds, nothing done yet) and at the end.
int secondsLeft(qint64 elapsedMs, int done, int total);
// "about 40 s left", "about 3 min left" in the engine's words (seconds
// rounded up to 5, minutes up).
QString timeLeftText(const EngineSystem &engine, int seconds);

// The status window of a print call: up from the call's start to its end
// (hidden while the preview is shown). While it lives it is the current one
// and installs the cancel poll (pr::cancel), which keeps the window
// responsive; the poll is throttled, so the data layer may call it often.
// Without a display it shows nothing; a progress listener still hears it.
class StatusWindow {
public:
    // Owned by `parent`, else by the engine's owner window.
    explicit StatusWindow(const EngineSystem &engine, QWidget *parent = nullptr);
    ~StatusWindow();
    StatusWindow(const StatusWindow &) = delete;
    StatusWindow &operator=(const StatusWindow &) = delete;
    // The innermost living status window, or nullptr.
    static StatusWindow *current();

    // The line `format` with "%p" replaced by the page, or by "N of M"
    // (the engine's statusPageOfCount) when the page count is known (> 0),
    // and the time left once it can be estimated; the bar runs over the pages.
    // Returns false once the user cancelled.
    bool update(const QString &format, int page, int pageCount = 0);
    // While the data is laid out: `format` with "%p" the sheet being laid
    // out, then how many of the main data set's rows have begun, of `rows`
    // ("document 2,400 of 20,000"; nothing when rows is 0), and the time
    // left; the bar runs over the rows. Cheap between pages, so it may be
    // told every row: the window and the listener hear it at every new
    // sheet and now and then. Returns false once the user cancelled.
    bool layoutUpdate(const QString &format, int sheet, int row, int rows, bool documents);
    // What the window tells now, as numbers.
    const Progress &progress() const;
    bool cancelled() const;
    // Out of sight while another window (the preview) has the screen; the
    // next update() shows it again.
    void hide();
    // The text shown now (tests).
    QString line() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pr::report::output
