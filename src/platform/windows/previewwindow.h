#pragma once
// The preview window: a document viewer over the display list.
//
// Nothing is drawn ahead: the window opens on a laid-out Document at once and
// replays only the pages that come into view, each into an image kept in a
// small cache (least recently shown goes first), so opening, scrolling and
// memory cost the same for ten pages as for ten thousand. Search reads the
// texts of the Document; its hits are drawn over the cached images.
#include <QDialog>
#include <functional>
#include <memory>
#include "platform/output/windowtable.h"

namespace pr::report::output {

class PreviewWindow : public QDialog {
public:
    // `sheets` is copied; the document and engine it points to outlive the window.
    explicit PreviewWindow(const windows::Sheets &sheets, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    int pageCount() const;
    // The page at the top of the view (1-based); the last one once the view
    // is scrolled to its end.
    int currentPage() const;
    void goToPage(int page); // clamped to 1..pageCount()
    void nextPage();
    void previousPage();

    enum class Zoom { Percent, FitWidth, FitPage };
    Zoom zoomMode() const;
    double zoomPercent() const; // 100 = the sheet at its real size on the screen
    void setZoomPercent(double percent);
    void setZoomMode(Zoom mode);
    void zoomIn();
    void zoomOut();

    // Case-insensitive search in the report's texts; goes to the first hit at
    // or after the current page. Returns the number of hits.
    int find(const QString &text);
    void findNext();
    void findPrevious();
    int hitCount() const;
    int currentHit() const; // 1-based, 0 when none
    // The hits' boxes on a page (1-based), in millimetres on the sheet.
    QList<QRectF> hitBoxesMm(int page) const;

    // Writes the PDF with a status window; a failure is shown in a message
    // box. False when it was not written (failed or cancelled).
    bool saveAsPdf(const QString &path);
    // The file the save dialog offers: the report's title and today's date.
    QString defaultPdfPath() const;
    // The printer dialog, then the engine's printer path with its choices.
    void print();
    // The save dialog, then saveAsPdf().
    void save();

    // The side panel of small sheets (F9), hidden at first.
    void setThumbnailsShown(bool on);
    bool thumbnailsShown() const;
    // Pages held as images now (1-based): the page view's, the panel's; and
    // pages replayed so far by the page view.
    QList<int> cachedPages() const;
    QList<int> cachedThumbnails() const;
    int pagesRendered() const;
    // Called once, right after the first page has been painted.
    void setFirstPaintCallback(std::function<void()> cb);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pr::report::output
