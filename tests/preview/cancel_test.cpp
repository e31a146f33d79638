// A user's cancel in the status window stops the work within a page and
// leaves nothing behind: laying out for the preview, printing, writing a file.
#include <gtest/gtest.h>
#include <QDir>
#include <optional>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include "platform/common/cancel.h"
#include "platform/windows/printer.h"
#include "platform/db/memorytable.h"
#include "platform/report/connection.h"
#include "platform/report/engine.h"
#include "preview_fixture.h"

using namespace ptest;

namespace {

// The region is 250 high and the band 50, so 250 / 50 = 5 rows fit on a page, and the test's 100
// rows give the "of 20" in the status lines. A change to either height breaks the cases below.
const char *kTemplate = R"(
template Long
  dataview V connection=Conn
    field NAME
  page Page1
    region Body left=10 top=20 width=180 height=250
      band Rows height=50 data=V
        datatext N left=5 top=1 expr="NAME"
)";

// Clicks the status window's Cancel once its line reads `when`.
struct CancelWhen {
    // The timer's lambda holds `this`, so the object has to stay where it was built and live
    // through the work. An interval of 0 fires whenever events are processed, which puts the click
    // inside the work's own event handling, with no second thread.
    explicit CancelWhen(QString when) : when_(std::move(when)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            out::StatusWindow *status = out::StatusWindow::current();
            if (!status || status->line() != when_)
                return;
            // The dialog is looked up among the application's top-level widgets, so the test needs
            // no handle to it from the status window.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dlg = qobject_cast<QProgressDialog *>(w); dlg && dlg->isVisible()) {
                    dlg->cancel();
                    // Tells a report that ended by itself from one where the click really took
                    // place.
                    clicked = true;
                }
        });
        timer_.start();
    }
    QString when_;
    QTimer timer_;
    bool clicked = false;
};

// The template over a table of `rows` rows, five a sheet.
struct LongReport {
    explicit LongReport(int rows) {
        for (int i = 1; i <= rows; ++i) {
            table.append();
            table.setField("NAME", QStringLiteral("row %1").arg(i));
            table.post();
        }
        table.first();
        project.setTemplateSource(kTemplate, "long.tpl");
        project.findConnection = [this](const QString &) -> DataConnection * { return &conn; };
    }
    pr::db::MemoryTable table{"T", {{"NAME", pr::db::FieldType::Text, 200}}};
    DataSetConnection conn{"Conn", &table};
    EngineSystem engine;
    ReportProject project{"rav_Long", &engine, "Long"};
};

// Printer lays out the report and calls printTo() itself; the other two go through execute(),
// where defaultDestination picks the file or the preview.
enum class Path { PreviewPreparation, Printer, File };

// cancelAt has to match the status line exactly: CancelWhen compares it for equality, and the test
// compares it with the last line heard.
struct Row {
    const char *name;
    Path path;
    const char *cancelAt; // the status line the user cancels at
};

// googletest finds this by argument type and prints the case's name in place of the struct's
// bytes.
void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class Cancel : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(Cancel, StopsWithinAPageAndLeavesNothing) {
    const Row row = GetParam();
    QTemporaryDir dir;
    LongReport report(100); // 20 sheets
    EngineSystem &engine = report.engine;
    ReportProject &project = report.project;
    const QString target = dir.filePath("out.pdf");
    engine.defaultDestination = row.path == Path::File ? Destination::File : Destination::Preview;
    engine.outputFile = target;

    bool previewShown = false;
    std::optional<PreviewLook> look(std::in_place, [&](QDialog *dlg) {
        previewShown = true;
        dlg->reject();
    });
    QString lastHeard;
    out::setProgressListener([&](const QString &line, int, int) {
        lastHeard = line;
        return true;
    });
    CancelWhen user(QString::fromLatin1(row.cancelAt));
    bool cancelled = false;
    try {
        if (row.path == Path::Printer) {
            // A printer that writes a PDF: what "print to file" in the printer dialog gives.
            auto doc = project.layout();
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
            out::StatusWindow status(engine);
            const pr::windows::Sheets sheets = out::sheetsFor(*doc, engine);
            sheets.withStatus(nullptr, engine.statusPrintFormat,
                              [&](const pr::windows::PageProgress &progress) { out::printTo(sheets, printer, 0, 0, progress); });
        } else {
            project.execute();
        }
    } catch (const pr::CancelledError &e) {
        cancelled = true;
        EXPECT_EQ(e.message(), "The report was cancelled by the user");
    }
    out::setProgressListener({});
    look.reset();

    EXPECT_TRUE(user.clicked) << "the status window never read \"" << row.cancelAt << "\"";
    EXPECT_TRUE(cancelled) << "a cancelled report ended as a success";
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(out::StatusWindow::current(), nullptr) << "the status window outlived the call";
    EXPECT_EQ(lastHeard, row.cancelAt) << "work went on past the page where the user cancelled";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, Cancel,
                         testing::Values(Row{"PreviewPreparation", Path::PreviewPreparation, "Generating page 3, row 11 of 100"},
                                         Row{"Printer", Path::Printer, "Printing page 3 of 20"},
                                         Row{"File", Path::File, "Writing page 3 of 20"}),
                         [](const testing::TestParamInfo<Row> &i) { return std::string(i.param.name); });

// The data layer polls the cancel while the host's query runs: the status
// window installs that poll for its life, cheap enough to be asked at every
// step, and a Cancel there reaches the query.
TEST(CancelPoll, InstalledWhileTheStatusWindowLivesAndHearsItsButton) {
    EXPECT_FALSE(pr::cancel::requested());
    {
        const PreviewLook onScreen;
        EngineSystem engine;
        out::StatusWindow status(engine);
        EXPECT_FALSE(pr::cancel::requested());
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<QProgressDialog *>(w); dlg && dlg->isVisible())
                QTimer::singleShot(0, dlg, &QProgressDialog::cancel);
        // The window pumps by the clock, whatever the number of polls.
        bool seen = false;
        QElapsedTimer waited;
        waited.start();
        while (!seen && waited.elapsed() < 5000)
            seen = pr::cancel::requested();
        EXPECT_TRUE(seen);
        EXPECT_THROW(pr::cancel::throwIfRequested(), pr::CancelledError);
    }
    EXPECT_FALSE(pr::cancel::requested()) << "the poll outlived its window";
}

// The status window's bar is determinate from the first sheet: it runs over
// the rows of the report's data set while they are laid out, then over the
// pages as they are written, its line saying which. The screen here is slow
// (each look takes 55 ms), so the window redraws at every row and page.
TEST(StatusBar, RunsOverTheRowsThenOverThePages) {
    QTemporaryDir dir;
    LongReport report(15); // 3 sheets
    EngineSystem &engine = report.engine;
    ReportProject &project = report.project;
    engine.defaultDestination = Destination::File;
    engine.outputFile = dir.filePath("out.pdf");

    struct Look { QString label; int value, maximum; };
    std::vector<Look> seen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<QProgressDialog *>(w); dlg && dlg->isVisible())
                if (seen.empty() || seen.back().label != dlg->labelText())
                    seen.push_back({dlg->labelText(), dlg->value(), dlg->maximum()});
        QThread::msleep(55);
    });
    look.start();
    {
        const PreviewLook onScreen;
        project.execute();
    }
    look.stop();

    static const QRegularExpression laying(R"(^Generating page (\d+), row (\d+) of 15(, about \d+ s left)?$)");
    static const QRegularExpression writing(R"(^Writing page (\d+) of 3(, about \d+ s left)?$)");
    int rows = 0, pages = 0;
    for (const Look &l : seen) {
        SCOPED_TRACE(l.label.toStdString());
        if (l.label.isEmpty()) {
            EXPECT_EQ(rows + pages, 0) << "an empty line after the first";
        } else if (const auto m = laying.match(l.label); m.hasMatch()) {
            ++rows;
            EXPECT_EQ(pages, 0) << "laid out after writing began";
            EXPECT_EQ(l.maximum, 15);
            EXPECT_EQ(l.value, m.captured(2).toInt());
        } else if (const auto m = writing.match(l.label); m.hasMatch()) {
            ++pages;
            EXPECT_EQ(l.maximum, 3);
            EXPECT_EQ(l.value, m.captured(1).toInt());
        } else {
            ADD_FAILURE() << "a line of another form";
        }
    }
    EXPECT_GT(rows, 0) << "the window never showed the rows";
    EXPECT_GT(pages, 0) << "the window never showed the pages";
}
