// Preview on screen (offscreen platform, looked at through an output sink) and without a display.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include "platform/common/error.h"
#include "platform/windows/printer.h"
#include "platform/windows/previewwindow.h"
#include "platform/settings/settings.h"
#include "../common/preview_look.h"
#include "platform/output/windowmodule.h"
#include "render_helpers.h"

using namespace pr::report;
using namespace testutil;
namespace out = pr::report::output;

namespace {

// Two A4 pages with content chosen for the checks: the bold heading supplies dark pixels for the
// screen test, and the title becomes the start of the PDF names in the test without a display.
Document twoPages() {
    Document doc = docWith({}, 210, 297);
    doc.paperCode = 9;
    doc.title = "rd_unit";
    doc.pages[0].prims.push_back(text(doc, QString::fromUtf8("Обработка на документ"), 20, 20, 100, Align::Left,
                                      {"Arial", 18, true}));
    doc.pages[0].prims.push_back(shape(PrimKind::Placeholder, 20, 40, 80, 40));
    doc.pages.push_back({{text(doc, "2", 100, 280, 10)}});
    return doc;
}

} // namespace

TEST(Preview, OnScreenWindowShowsThePagesAndClosesFromItsLook) {
    QWidget owner;
    EngineSystem engine;
    engine.owner = &owner;
    engine.titlePreview = QString::fromUtf8("Преглед на справката");
    bool shown = false;
    QImage grabbed;
    double zoom = 0;
    bool maximized = false, modal = false;
    QWidget *parent = nullptr;
    QString title;
    int pages = 0;
    ptest::PreviewLook look([&](QDialog *dlg) {
        shown = true;
        title = dlg->windowTitle();
        parent = dlg->parentWidget();
        maximized = dlg->windowState() & Qt::WindowMaximized;
        modal = dlg->isModal();
        auto *win = dynamic_cast<out::PreviewWindow *>(dlg);
        ASSERT_TRUE(win);
        zoom = win->zoomPercent();
        pages = win->pageCount();
        win->setZoomMode(out::PreviewWindow::Zoom::FitPage);
        grabbed = dlg->grab().toImage();
        dlg->reject();
    });
    const QString written = out::preview(twoPages(), engine);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(title, engine.titlePreview);
    EXPECT_EQ(parent, &owner);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(modal);
    EXPECT_NEAR(zoom, 110, 1e-6);
    EXPECT_EQ(pages, 2);
    ASSERT_FALSE(grabbed.isNull());
    // The page itself (white) and its drawing (dark text, grey placeholder) are visible.
    int white = 0, dark = 0;
    for (int y = 0; y < grabbed.height(); ++y)
        for (int x = 0; x < grabbed.width(); ++x) {
            const int g = qGray(grabbed.pixel(x, y));
            white += g > 250;
            dark += g < 100;
        }
    EXPECT_GT(white, 1000);
    EXPECT_GT(dark, 20);
}

TEST(Preview, WithoutADisplayWritesNumberedPdfs) {
    ASSERT_TRUE(pr::settings::noDisplay());
    QTemporaryDir dir;
    qputenv("PRINTARA_PDF_DIR", dir.filePath("out").toUtf8()); // created on demand
    // With the clock fixed, both files get the same time stamp, 20240305-140709, and only the
    // number at the end, -1 or -2, keeps the second from taking the first one's name.
    pr::settings::Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EngineSystem engine;
    testing::internal::CaptureStderr();
    const QString first = out::preview(twoPages(), engine);
    const QString second = out::deliver(twoPages(), engine); // preview is the default destination
    const std::string err = testing::internal::GetCapturedStderr();
    // The clock and the variable are reset before the checks, so a failed check cannot leave them
    // set for later tests.
    pr::settings::Clock::setFixed(QDateTime());
    qunsetenv("PRINTARA_PDF_DIR");

    EXPECT_EQ(first, QDir(dir.filePath("out")).filePath("rd_unit-20240305-140709-1.pdf"));
    EXPECT_EQ(second, QDir(dir.filePath("out")).filePath("rd_unit-20240305-140709-2.pdf"));
    EXPECT_TRUE(QFileInfo(first).size() > 0);
    EXPECT_TRUE(QFileInfo(second).size() > 0);
    EXPECT_NE(err.find("Printara: preview written to " + first.toStdString()), std::string::npos) << err;
}

TEST(Deliver, FileDestinationWritesTheOutputFile) {
    QTemporaryDir dir;
    EngineSystem engine;
    engine.defaultDestination = Destination::File;
    engine.outputFile = dir.filePath("report.pdf");
    EXPECT_EQ(out::deliver(twoPages(), engine), engine.outputFile);
    EXPECT_GT(QFileInfo(engine.outputFile).size(), 0);
}

TEST(Print, WithoutAPrinterFailsWithAnEngineError) {
    // With a default printer present, deliver would send it real pages, so the test is skipped.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a printer is installed";
    EngineSystem engine;
    engine.defaultDestination = Destination::Printer;
    try {
        out::deliver(twoPages(), engine);
        // Reached only when deliver does not throw. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "printed without a printer";
    } catch (const pr::EngineError &e) {
        EXPECT_EQ(e.message(), "No printer is installed");
    }
}

TEST(StatusWindow, WithoutADisplayNeverCancels) {
    EngineSystem engine;
    out::StatusWindow status(engine);
    // The result of update says whether to go on, so it must stay true for each page. The window
    // keeps only its latest line, which is why page 3 is expected after the loop.
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(status.update(engine.statusFormat, page));
    EXPECT_EQ(status.line(), "Generating page 3");
    EXPECT_TRUE(status.update(engine.statusPrintFormat, 2, 7));
    EXPECT_EQ(status.line(), "Printing page 2 of 7");
}

TEST(StatusWindow, LayingOutTellsTheRowsOfTheTotalAndThePaceTheTimeLeft) {
    pr::settings::setReportLanguage("en"); // numbers grouped as in English
    EngineSystem engine;
    out::StatusWindow status(engine);
    // Between sheets nothing is shown more often than a few times a second;
    // a new sheet is always shown.
    EXPECT_TRUE(status.layoutUpdate(engine.statusFormat, 1, 0, 20000, true));
    EXPECT_TRUE(status.layoutUpdate(engine.statusFormat, 2, 2400, 20000, true));
    EXPECT_EQ(status.line(), "Generating page 2, document 2,400 of 20,000");
    EXPECT_EQ(status.progress().stage, out::Progress::Stage::LayingOut);
    EXPECT_EQ(status.progress().unit, out::Progress::Unit::Documents);
    EXPECT_EQ(status.progress().done, 2400);
    EXPECT_EQ(status.progress().total, 20000);
    EXPECT_EQ(status.progress().pageCount, 0);
    EXPECT_TRUE(status.layoutUpdate(engine.statusFormat, 3, 7, 9, false));
    EXPECT_EQ(status.line(), "Generating page 3, row 7 of 9");
    EXPECT_EQ(status.progress().unit, out::Progress::Unit::Rows);
    // A report without a data band: only its pages.
    EXPECT_TRUE(status.layoutUpdate(engine.statusFormat, 4, 0, 0, false));
    EXPECT_EQ(status.line(), "Generating page 4");
    EXPECT_EQ(status.progress().unit, out::Progress::Unit::Pages);
    EXPECT_TRUE(status.update(engine.statusWriteFormat, 1, 4));
    EXPECT_EQ(status.progress().stage, out::Progress::Stage::Writing);
    EXPECT_EQ(status.progress().total, 4);

    struct Case {
        qint64 elapsedMs;
        int done, total, left;
        const char *said;
    } cases[] = {
        {1500, 500, 1000, -1, nullptr},    // too early to tell
        {5000, 0, 1000, -1, nullptr},      // nothing done yet
        {5000, 1000, 1000, -1, nullptr},   // done
        {5000, 100, 0, -1, nullptr},       // no total
        {4000, 1000, 2000, 4, "about 5 s left"},
        {3000, 100, 2000, 57, "about 60 s left"},
        {3000, 100, 3000, 87, "about 2 min left"},
        {60000, 2400, 20000, 440, "about 8 min left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        EXPECT_EQ(out::secondsLeft(c.elapsedMs, c.done, c.total), c.left);
        if (c.said)
            EXPECT_EQ(out::timeLeftText(engine, c.left), c.said);
    }
    pr::settings::setReportLanguage(QString());
}

// Paper code -1 keeps a printer's own paper; printing from the preview with no
// printer behind it (to a PDF) keeps the sheet the report was laid out on, not
// the PDF printer's A4.
TEST(Print, PrintersOwnPaperWithoutAPrinterKeepsTheDesignedSheet) {
    Document doc = docWith({}, 215.9, 279.4);
    doc.paperCode = -1;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const EngineSystem engine;
    out::setUpPrinter(printer, out::sheetsFor(doc, engine));
    const QSizeF shown = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(shown.width(), 215.9, 0.5);
    EXPECT_NEAR(shown.height(), 279.4, 0.5);
}
