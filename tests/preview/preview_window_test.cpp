// The preview window on a long report, as a clerk uses it: keys, zoom, search,
// save as PDF, print dialog, close.
#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QSpinBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include "platform/settings/settings.h"
#include "platform/windows/printer.h"
#include "preview_fixture.h"

using namespace ptest;

namespace {

// Runs `act` on the next modal dialog of type D that opens (inside the modal
// loop it starts), while `trigger` is what opens it.
template <class D> bool onNextDialog(const std::function<void()> &trigger, const std::function<void(D &)> &act) {
    bool seen = false;
    auto *timer = new QTimer;
    timer->setInterval(20);
    // trigger() is expected to block in the dialog's modal loop, so the dialog is caught from a
    // timer, which that loop keeps serving. `seen` may be captured by reference because the timer
    // is deleted before the function returns.
    QObject::connect(timer, &QTimer::timeout, [&seen, timer, act] {
        // The preview may itself be the active modal window until the dialog opens; the cast to D
        // passes over it.
        if (auto *dlg = qobject_cast<D *>(QApplication::activeModalWidget())) {
            // Stopped before `act` runs, so events handled inside `act` cannot call it again for
            // the same dialog.
            timer->stop();
            seen = true;
            act(*dlg);
        }
    });
    timer->start();
    // `act` has to close the dialog, or this call does not return. If no D turns up while it runs,
    // the result is false.
    trigger();
    timer->stop();
    delete timer;
    return seen;
}

// Handles the pending events after the key, so scrolling and repainting it queued are done before
// the caller looks at the window.
void key(QWidget &w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(&w, Qt::Key(k), m);
    QApplication::processEvents();
}

} // namespace

// The lambda given to OnScreen runs inside out::preview() further down, while the window is open,
// and leaves its findings in the locals for the checks after the call. An ASSERT in such a lambda
// leaves just the lambda; OnScreen then closes the window and the test goes on.
TEST(PreviewWindow, OpensOnALongReportWithOnlyThePagesInViewDrawn) {
    const Document doc = longDocument(3000);
    QList<int> atFirstLook;
    int renderedAtFirstLook = -1, pages = 0;
    struct Step { int key; Qt::KeyboardModifiers mods; int page; };
    // The third number is the page expected after the key, starting from page 1: 2, 3, the last,
    // one back to 2999, the first, the last again.
    const std::vector<Step> steps = {
        {Qt::Key_PageDown, {}, 2}, {Qt::Key_PageDown, {}, 3}, {Qt::Key_End, {}, 3000},
        {Qt::Key_PageUp, {}, 2999}, {Qt::Key_Home, {}, 1}, {Qt::Key_End, Qt::ControlModifier, 3000},
    };
    std::vector<int> reached;
    int mostCached = 0;
    OnScreen look([&](out::PreviewWindow &win) {
        // Read before the first key, so it shows what opening the window alone has drawn.
        atFirstLook = win.cachedPages();
        renderedAtFirstLook = win.pagesRendered();
        pages = win.pageCount();
        win.activateWindow();
        QApplication::processEvents();
        for (const Step &s : steps) {
            key(win, s.key, s.mods);
            reached.push_back(win.currentPage());
            // The largest cache seen after any of the keys, since the size at the end could hide a
            // peak on the way.
            mostCached = std::max(mostCached, int(win.cachedPages().size()));
        }
        win.goToPage(1500);
        QApplication::processEvents();
        EXPECT_EQ(win.currentPage(), 1500);
        // The page box goes where it is told.
        auto *box = win.findChild<QSpinBox *>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->value(), 1500);
        // setValue() emits the same change signal as a user's edit, so the window has to follow at
        // once; no events are processed before the check.
        box->setValue(42);
        EXPECT_EQ(win.currentPage(), 42);
        key(win, Qt::Key_Escape);
        EXPECT_FALSE(win.isVisible()) << "Esc closes the preview";
    });
    EngineSystem engine;
    out::preview(doc, engine);
    EXPECT_EQ(pages, 3000);
    // At 110 % one sheet and a bit of the next fill the offscreen screen.
    ASSERT_FALSE(atFirstLook.isEmpty());
    EXPECT_EQ(atFirstLook.first(), 1);
    EXPECT_LE(atFirstLook.size(), 3) << "pages drawn before anyone looked at them";
    EXPECT_LE(renderedAtFirstLook, 3);
    std::vector<int> expected;
    for (const Step &s : steps)
        expected.push_back(s.page);
    // Comparing the whole lists shows in the failure which step went to the wrong page.
    EXPECT_EQ(reached, expected);
    EXPECT_LE(mostCached, 12) << "the page cache is bounded";
}

// The keyboard table of the reference, key by key, each from the same start:
// page 10 of 30 at 100 %, a search with hits, the focus where the row says.
TEST(PreviewWindow, KeysOfTheReferenceTable) {
    const Document doc = longDocument(30);
    enum class At { Pages, Search };
    struct Row {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        At at;
        std::function<bool(out::PreviewWindow &)> done;
    };
    auto page = [](int n) { return [n](out::PreviewWindow &w) { return w.currentPage() == n; }; };
    auto zoom = [](double z) { return [z](out::PreviewWindow &w) { return std::abs(w.zoomPercent() - z) < 0.01; }; };
    auto inSearch = [](out::PreviewWindow &w) { return qobject_cast<QLineEdit *>(w.focusWidget()) != nullptr; };
    auto onPages = [](out::PreviewWindow &w) { return w.focusWidget() == w.findChild<QWidget *>("pages"); };
    const std::vector<Row> rows = {
        {"PageDown", Qt::Key_PageDown, {}, At::Pages, page(11)},
        {"PageUp", Qt::Key_PageUp, {}, At::Pages, page(9)},
        {"Home", Qt::Key_Home, {}, At::Pages, page(1)},
        {"End", Qt::Key_End, {}, At::Pages, page(30)},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, At::Pages, page(1)},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, At::Pages, page(30)},
        {"Home in the search box edits", Qt::Key_Home, {}, At::Search,
         [](out::PreviewWindow &w) {
             auto *edit = qobject_cast<QLineEdit *>(w.focusWidget());
             return w.currentPage() == 10 && edit && edit->cursorPosition() == 0;
         }},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, At::Pages, inSearch},
        {"F3", Qt::Key_F3, {}, At::Pages, [](out::PreviewWindow &w) { return w.currentHit() == 3; }},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, At::Pages, [](out::PreviewWindow &w) { return w.currentHit() == 1; }},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, At::Pages, zoom(110)},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, At::Pages, zoom(110)},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, At::Pages, zoom(75)},
        {"F9", Qt::Key_F9, {}, At::Pages, [](out::PreviewWindow &w) { return w.thumbnailsShown(); }},
        {"Escape in the search box leaves it", Qt::Key_Escape, {}, At::Search,
         [onPages](out::PreviewWindow &w) { return w.isVisible() && onPages(w); }},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, At::Pages, {}},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier, At::Pages, {}},
        {"Escape on the pages closes", Qt::Key_Escape, {}, At::Pages,
         [](out::PreviewWindow &w) { return !w.isVisible(); }},
    };
    std::vector<std::string> failed;
    OnScreen look([&](out::PreviewWindow &win) {
        auto *edit = win.findChild<QLineEdit *>();
        for (const Row &row : rows) {
            win.setThumbnailsShown(false);
            win.setZoomPercent(100);
            win.goToPage(10);
            win.find(QString::fromUtf8("документ 1")); // 1 and 10 to 19: the 2nd hit, on page 10, is current
            edit->setText(QStringLiteral("abc"));
            QWidget *target = row.at == At::Search ? static_cast<QWidget *>(edit) : win.findChild<QWidget *>("pages");
            win.activateWindow(); // a dialog of the row before may have taken it
            target->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            bool ok;
            if (row.key == Qt::Key_S)
                ok = onNextDialog<QFileDialog>([&] { key(*target, row.key, row.mods); },
                                               [](QFileDialog &d) { static_cast<QDialog &>(d).reject(); });
            else if (row.key == Qt::Key_P)
                ok = onNextDialog<QPrintDialog>([&] { key(*target, row.key, row.mods); },
                                                [](QPrintDialog &d) { static_cast<QDialog &>(d).reject(); });
            else {
                key(*target, row.key, row.mods);
                ok = row.done(win);
            }
            if (!ok)
                failed.push_back(row.name);
        }
    });
    out::preview(doc, EngineSystem{});
    EXPECT_TRUE(failed.empty()) << "keys that did not do what the table says: " << testing::PrintToString(failed);
}

// The thumbnails: off at first and holding nothing, then only the small
// sheets in the panel's view, following the current page; hidden, none.
TEST(PreviewWindow, ThumbnailsAreDrawnOnlyInViewAndFollowThePage) {
    const Document doc = longDocument(3000);
    OnScreen look([&](out::PreviewWindow &win) {
        EXPECT_FALSE(win.thumbnailsShown());
        EXPECT_TRUE(win.cachedThumbnails().isEmpty());
        const int drawn = win.pagesRendered();
        win.setThumbnailsShown(true);
        QApplication::processEvents();
        auto *panel = win.findChild<QAbstractScrollArea *>("thumbnails");
        ASSERT_TRUE(panel);
        win.repaint();
        QApplication::processEvents();
        const QList<int> first = win.cachedThumbnails();
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first.front(), 1);
        EXPECT_LE(first.size(), 8) << "more small sheets held than a panel shows";
        win.goToPage(1500);
        win.repaint();
        QApplication::processEvents();
        const QList<int> later = win.cachedThumbnails();
        ASSERT_FALSE(later.isEmpty());
        EXPECT_TRUE(later.contains(1500)) << testing::PrintToString(std::vector<int>(later.begin(), later.end()));
        EXPECT_LE(later.size(), 8);
        // A click on a small sheet goes to its page.
        const QPoint below(panel->viewport()->width() / 2, panel->viewport()->height() - 20);
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, below);
        EXPECT_GT(win.currentPage(), 1500);
        win.setThumbnailsShown(false);
        EXPECT_TRUE(win.cachedThumbnails().isEmpty());
        EXPECT_GE(win.pagesRendered(), drawn);
    });
    out::preview(doc, EngineSystem{});
}

// Follows one zoom value through the ways to change it: 110 at the start, 125 after a step in, 110
// and 100 after two steps out, 110 after a wheel notch, 250 when typed. The fit modes come last,
// as they work the percentage out from the window.
TEST(PreviewWindow, ZoomsBySettingsStepsFitsAndCtrlWheel) {
    const Document doc = longDocument(5);
    OnScreen look([&](out::PreviewWindow &win) {
        EXPECT_EQ(win.zoomMode(), out::PreviewWindow::Zoom::Percent);
        EXPECT_DOUBLE_EQ(win.zoomPercent(), 110);
        auto *box = win.findChild<QComboBox *>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->currentText(), "110 %");
        win.zoomIn();
        EXPECT_DOUBLE_EQ(win.zoomPercent(), 125);
        win.zoomOut();
        win.zoomOut();
        EXPECT_DOUBLE_EQ(win.zoomPercent(), 100);
        // The event goes to the viewport, where a scroll area receives its wheel events. An angle
        // of 120 is one notch of an ordinary wheel, and Ctrl travels in the event itself, so no
        // key has to be held.
        QWidget *view = win.findChild<QAbstractScrollArea *>()->viewport();
        QWheelEvent up(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &up);
        EXPECT_DOUBLE_EQ(win.zoomPercent(), 110);
        // Typed into the box as a user does.
        box->lineEdit()->setText("250");
        // setText() does not emit editingFinished, which a user causes with Enter or by leaving
        // the field, so it is raised by hand.
        Q_EMIT box->lineEdit()->editingFinished();
        EXPECT_DOUBLE_EQ(win.zoomPercent(), 250);

        win.setZoomMode(out::PreviewWindow::Zoom::FitWidth);
        const double width = win.zoomPercent();
        win.setZoomMode(out::PreviewWindow::Zoom::FitPage);
        EXPECT_LT(win.zoomPercent(), width) << "a whole A4 sheet on a landscape screen is narrower than its width";
        EXPECT_EQ(box->currentText(), EngineSystem{}.preview.fitPage);
        // Fitting follows the window's size.
        const double fit = win.zoomPercent();
        // A maximised window might not take the size asked for in the next line, so it is put in
        // its normal state first.
        win.showNormal();
        win.resize(500, 400);
        QApplication::processEvents();
        EXPECT_LT(win.zoomPercent(), fit);
    });
    out::preview(doc, EngineSystem{});
}

// A hit on a justified line is boxed where its word is drawn, the stretched
// gaps before it counted: the line's last word ends at the box's right edge.
TEST(PreviewWindow, HitsOnAJustifiedLineAreWhereTheWordsAreDrawn) {
    Document doc;
    doc.pageWidthMm = 210, doc.pageHeightMm = 297, doc.paperCode = 9;
    Page page;
    Primitive line = testutil::text(doc, QStringLiteral("alpha beta gamma"), 20, 40, 170, Align::Justify);
    // The last line of a justified paragraph is normally left unstretched; without this the gaps
    // would keep their natural width and the test would prove nothing.
    line.lastLine = false;
    page.prims.push_back(line);
    doc.pages.push_back(std::move(page));
    OnScreen look([&](out::PreviewWindow &win) {
        win.activateWindow();
        key(win, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F should leave the focus in the search field, so the field is taken from there; the
        // cast gives null if the focus is elsewhere.
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(edit);
        // Replaces the search text, starts the search with Return and gives the word's box on page
        // 1. With no hit, value(0) returns an empty rectangle, so the comparisons below fail
        // without reading past the list.
        const auto boxOf = [&](const char *word) {
            edit->clear();
            edit->insert(QString::fromLatin1(word));
            key(*edit, Qt::Key_Return);
            const QList<QRectF> boxes = win.hitBoxesMm(1);
            EXPECT_EQ(boxes.size(), 1) << word;
            return boxes.value(0);
        };
        const QRectF alpha = boxOf("alpha"), beta = boxOf("beta"), gamma = boxOf("gamma");
        EXPECT_NEAR(alpha.left(), 20, 0.05);
        // The line starts at 20 and is 170 wide, so the last word has to end at 20 + 170 = 190.
        EXPECT_NEAR(gamma.right(), 190, 0.05);
        EXPECT_GT(beta.left() - alpha.right(), 20) << "the gap between the words is stretched";
        EXPECT_NEAR(beta.left() - alpha.right(), gamma.left() - beta.right(), 0.05) << "both gaps alike";
    });
    out::preview(doc, EngineSystem{});
}

TEST(PreviewWindow, FindsTextsHighlightsAndStepsThroughTheHits) {
    // With 300 pages the number 12 also occurs in 112 and 212, but there another digit stands
    // between the space and the 12, so those pages are no hits. That leaves page 12 and the ten
    // pages 120 to 129: 11.
    const Document doc = longDocument(300);
    OnScreen look([&](out::PreviewWindow &win) {
        win.activateWindow();
        key(win, Qt::Key_F, Qt::ControlModifier);
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(edit) << "Ctrl+F puts the cursor into the search field";
        edit->insert(QString::fromUtf8("документ 12")); // typed (QTest types only ASCII)
        key(*edit, Qt::Key_Return);
        // "Документ 12", "Документ 120" to "Документ 129": case does not matter.
        EXPECT_EQ(win.hitCount(), 11);
        EXPECT_EQ(win.currentHit(), 1);
        EXPECT_EQ(win.currentPage(), 12);
        const QList<QRectF> boxes = win.hitBoxesMm(12);
        ASSERT_EQ(boxes.size(), 1);
        // longDocument() puts this text at 20 mm, and the hit begins with its first letter.
        EXPECT_NEAR(boxes[0].left(), 20, 0.01);
        EXPECT_GT(boxes[0].width(), 10);
        key(*edit, Qt::Key_Return); // again: the next hit
        EXPECT_EQ(win.currentHit(), 2);
        EXPECT_EQ(win.currentPage(), 120);
        win.findPrevious();
        win.findPrevious(); // from the first hit round to the last
        EXPECT_EQ(win.currentHit(), 11);
        EXPECT_EQ(win.currentPage(), 129);

        // The highlight is drawn over the sheet: yellowish pixels where the hit is.
        win.setZoomMode(out::PreviewWindow::Zoom::FitPage);
        QApplication::processEvents();
        // Taken with the whole of page 129 in view, the page of the current hit, so its highlight
        // is in the picture.
        const QImage shot = win.grab().toImage();
        int yellow = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Blue has to be more than 50 below green. White fails, as 255 + 50 is not under
                // 255, and so do greys; a yellow such as 255, 230, 120 passes, as 170 is under
                // 230.
                yellow += c.red() > 200 && c.green() > 150 && c.blue() + 50 < c.green();
            }
        EXPECT_GT(yellow, 30);

        EXPECT_EQ(win.find(QString::fromUtf8("няма го")), 0);
        // Hits are numbered from 1, so 0 means there is no current hit.
        EXPECT_EQ(win.currentHit(), 0);
    });
    out::preview(doc, EngineSystem{});
}

TEST(PreviewWindow, SavesAsPdfWithTheTextOfTheFileOutput) {
    QTemporaryDir dir;
    const Document doc = longDocument(40);
    // The offered file name contains the date, so the clock is fixed to make it predictable: the
    // title rep2_doc, then 2026-12-25.
    pr::settings::Clock::setFixed(QDateTime(QDate(2026, 12, 25), QTime(9, 30)));
    qputenv("PRINTARA_PDF_DIR", dir.path().toUtf8());
    const QString saved = dir.filePath("mine.pdf");
    QString offered;
    OnScreen look([&](out::PreviewWindow &win) {
        win.activateWindow();
        const bool asked = onNextDialog<QFileDialog>([&] { key(win, Qt::Key_S, Qt::ControlModifier); },
                                                     [&](QFileDialog &dlg) {
                                                         // Read before the name is typed over, as this is the
                                                         // window's own suggestion.
                                                         offered = dlg.selectedFiles().value(0);
                                                         // Typed over the offered name.
                                                         if (auto *name = dlg.findChild<QLineEdit *>("fileNameEdit"))
                                                             name->setText("mine.pdf");
                                                         // accept() is protected in QFileDialog but public in
                                                         // QDialog. The call is virtual, so the file dialog's
                                                         // own version still runs.
                                                         static_cast<QDialog &>(dlg).accept();
                                                     });
        EXPECT_TRUE(asked) << "Ctrl+S asks where to save";
    });
    out::preview(doc, EngineSystem{});
    // The variable and the clock hold for the whole process, so both are put back before the
    // checks, where an ASSERT could end the test early.
    qunsetenv("PRINTARA_PDF_DIR");
    pr::settings::Clock::setFixed(QDateTime());

    EXPECT_EQ(offered, dir.filePath("rep2_doc-2026-12-25.pdf"));
    ASSERT_TRUE(QFileInfo::exists(saved));
    EngineSystem file;
    file.defaultDestination = Destination::File;
    file.outputFile = dir.filePath("file.pdf");
    out::deliver(doc, file);
    const QString text = pdfText(saved);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Документ 40")));
    // The texts are compared and not the bytes, since two PDFs of one document may differ in
    // details such as the creation time.
    EXPECT_EQ(text, pdfText(file.outputFile));
    // The two are mine.pdf from the window and file.pdf from the file output.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary was left";
}

TEST(PreviewWindow, PrintOffersTheRangeAndCloseEndsThePreview) {
    const Document doc = longDocument(7);
    int minPage = 0, maxPage = 0;
    QString fileName;
    bool closed = false;
    pr::settings::Clock::setFixed(QDateTime(QDate(2026, 12, 25), QTime(9, 30)));
    OnScreen look([&](out::PreviewWindow &win) {
        win.activateWindow();
        const bool asked = onNextDialog<QPrintDialog>([&] { key(win, Qt::Key_P, Qt::ControlModifier); },
                                                      [&](QPrintDialog &dlg) {
                                                          minPage = dlg.minPage();
                                                          maxPage = dlg.maxPage();
                                                          // "Print to file" offers the report's own name.
                                                          for (QLineEdit *e : dlg.findChildren<QLineEdit *>())
                                                              if (e->text().endsWith(".pdf"))
                                                                  fileName = QFileInfo(e->text()).fileName();
                                                          // Rejected, so nothing is printed and the key press
                                                          // that opened the dialog can return.
                                                          dlg.reject();
                                                      });
        EXPECT_TRUE(asked) << "Ctrl+P opens the printer dialog";
        // The close button, by its name.
        for (QToolButton *b : win.findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text() == "Close") {
                b->click();
                // Noted right after the click, because OnScreen closes a window that is still open
                // and would hide a button that does nothing.
                closed = !win.isVisible();
            }
    });
    out::preview(doc, EngineSystem{});
    pr::settings::Clock::setFixed(QDateTime());
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 7);
    // With a default printer the dialog need not offer a file, so the name is checked just where
    // there is none.
    if (QPrinterInfo::defaultPrinter().isNull()) // with no printer it prints to that file
        EXPECT_EQ(fileName, "rep2_doc-2026-12-25.pdf");
    EXPECT_TRUE(closed);
}

// The engine's printer path with what the printer dialog chose: a range, copies.
TEST(Print, PrintsTheChosenRangeAndCopies) {
    QTemporaryDir dir;
    const Document doc = longDocument(9);
    struct Case { int from, to, copies; bool collate; int sheets; };
    for (const Case &c : {Case{0, 0, 1, true, 9}, Case{3, 5, 2, true, 6}, Case{2, 3, 3, false, 6}}) {
        const QString path = dir.filePath(QStringLiteral("p%1-%2-%3.pdf").arg(c.from).arg(c.to).arg(c.copies));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        const EngineSystem engine;
        const pr::windows::Sheets sheets = out::sheetsFor(doc, engine);
        out::setUpPrinter(printer, sheets);
        out::printTo(sheets, printer, c.from, c.to);
        const QString text = pdfText(path);
        EXPECT_EQ(text.count(QChar('\f')), c.sheets) << path.toStdString();
        if (c.from == 2 && !c.collate) // uncollated: each page's copies together
            EXPECT_LT(text.lastIndexOf(QString::fromUtf8("Документ 2")), text.indexOf(QString::fromUtf8("Документ 3")));
    }
}
