// A user's cancel in the status window stops the work within a page and
// leaves nothing behind: laying out for the preview, printing, writing a file.
#include <gtest/gtest.h>
#include <QDir>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include "platform/common/cancel.h"
#include "platform/windows/printer.h"
#include "platform/db/memorytable.h"
#include "platform/report/connection.h"
#include "platform/report/engine.h"
#include "preview_fixture.h"

using namespace ptest;

namespace {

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
    explicit CancelWhen(QString when) : when_(std::move(when)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            out::StatusWindow *status = out::StatusWindow::current();
            if (!status || status->line() != when_)
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dlg = qobject_cast<QProgressDialog *>(w); dlg && dlg->isVisible()) {
                    dlg->cancel();
                    clicked = true;
                }
        });
        timer_.start();
    }
    QString when_;
    QTimer timer_;
    bool clicked = false;
};

enum class Path { PreviewPreparation, Printer, File };

struct Row {
    const char *name;
    Path path;
    const char *cancelAt; // the status line the user cancels at
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class Cancel : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(Cancel, StopsWithinAPageAndLeavesNothing) {
    const Row row = GetParam();
    QTemporaryDir dir;
    std::vector<pr::db::MemoryTable::FieldDef> defs{{"NAME", pr::db::FieldType::Text, 200}};
    pr::db::MemoryTable table("T", defs);
    for (int i = 1; i <= 100; ++i) { // five rows a sheet: 20 sheets
        table.append();
        table.setField("NAME", QStringLiteral("row %1").arg(i));
        table.post();
    }
    table.first();
    DataSetConnection conn("Conn", &table);
    EngineSystem engine;
    ReportProject project("rav_Long", &engine, "Long");
    project.setTemplateSource(kTemplate, "long.tpl");
    project.findConnection = [&](const QString &) -> DataConnection * { return &conn; };
    const QString target = dir.filePath("out.pdf");
    engine.defaultDestination = row.path == Path::File ? Destination::File : Destination::Preview;
    engine.outputFile = target;

    out::setForceOnScreenPreview(true);
    bool previewShown = false;
    out::previewShownHook = [&](QDialog *dlg) {
        previewShown = true;
        dlg->reject();
    };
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
            out::printTo(*doc, engine, printer);
        } else {
            project.execute();
        }
    } catch (const pr::CancelledError &e) {
        cancelled = true;
        EXPECT_EQ(e.message(), "The report was cancelled by the user");
    }
    out::setProgressListener({});
    out::previewShownHook = nullptr;
    out::setForceOnScreenPreview(false);

    EXPECT_TRUE(user.clicked) << "the status window never read \"" << row.cancelAt << "\"";
    EXPECT_TRUE(cancelled) << "a cancelled report ended as a success";
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(out::StatusWindow::current(), nullptr) << "the status window outlived the call";
    EXPECT_EQ(lastHeard, row.cancelAt) << "work went on past the page where the user cancelled";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, Cancel,
                         testing::Values(Row{"PreviewPreparation", Path::PreviewPreparation, "Generating page 3"},
                                         Row{"Printer", Path::Printer, "Printing page 3 of 20"},
                                         Row{"File", Path::File, "Writing page 3 of 20"}),
                         [](const testing::TestParamInfo<Row> &i) { return std::string(i.param.name); });

// The data layer polls the cancel while the host's query runs: the status
// window installs that poll for its life, cheap enough to be asked at every
// step, and a Cancel there reaches the query.
TEST(CancelPoll, InstalledWhileTheStatusWindowLivesAndHearsItsButton) {
    EXPECT_FALSE(pr::cancel::requested());
    out::setForceOnScreenPreview(true);
    {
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
    out::setForceOnScreenPreview(false);
    EXPECT_FALSE(pr::cancel::requested()) << "the poll outlived its window";
}
