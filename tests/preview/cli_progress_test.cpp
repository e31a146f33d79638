// The command-line host on a terminal: a one-line progress on standard error,
// Ctrl+C cancels the report (exit 4, nothing written), quiet with --quiet and
// where standard error is not a terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../common/cli_run.h"
#include "../common/terminal_run.h"

namespace {

// Each test gets its own directory holding nothing but a fresh registry. The cancel test needs the
// report still running when the signal lands, which a very small registry might not give.
class HostProgress : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        const Outcome made = printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "1500"});
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
    }
    QStringList files() const { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir tmp;
};

} // namespace

// Ctrl+C while the library runs a query that cannot finish on its own: its
// first row comes at once (the host's own look at the query sees a row), the
// search for a second never ends. The signal goes a second after the start,
// so it always comes during the call (a progress line may or may not have
// been shown by then: the query shows none), and only the cancel can end it.
TEST_F(HostProgress, CtrlCCancelsTheReportWithExit4AndNothingWritten) {
    const QString endless =
        "select 't' DOC_TXTTYPE, 'i' DOC_IDTXT, '2026-01-01' DOC_DTZAV, 'e' DOC_EXTID, 'd' DEST_TXT, 'c' COR_NAME,"
        " 'a' DOC_ABOUT from (select 1 n union all select n from (with recursive c(n) as"
        " (select 1 union all select n + 1 from c) select n from c where n = 0))";
    const TerminalRun r = onTerminal(tmp.path(), {"daily", "--db", "r.sqlite", "--lang", "en", "--sql", endless, "--pdf", "out.pdf"},
                                     [started = std::chrono::steady_clock::now()](const std::string &) {
                                         return std::chrono::steady_clock::now() - started > std::chrono::seconds(1);
                                     });
    EXPECT_EQ(r.code, 4) << r.screen;
    EXPECT_NE(r.screen.find("printara: The report was cancelled by the user"), std::string::npos) << r.screen;
    EXPECT_EQ(files(), QStringList{"r.sqlite"});
}

TEST_F(HostProgress, ThePageCountIsToldOnceKnownAndNothingWithQuietOrWithoutATerminal) {
    const TerminalRun shown = onTerminal(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "1", "--lang", "en", "--pdf", "a.pdf"});
    EXPECT_EQ(shown.code, 0) << shown.screen;
    EXPECT_NE(shown.screen.find("Writing page 1 of 1"), std::string::npos) << shown.screen;

    const TerminalRun quiet =
        onTerminal(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "1", "--lang", "en", "--pdf", "b.pdf", "--quiet"});
    EXPECT_EQ(quiet.code, 0) << quiet.screen;
    // The screen holds both streams, so this also rules out progress on standard output.
    EXPECT_EQ(quiet.screen.find("page"), std::string::npos) << quiet.screen;

    // Same report without the terminal: here standard error is captured apart from standard
    // output.
    const Outcome piped = printara(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "1", "--lang", "en", "--pdf", "c.pdf"});
    EXPECT_EQ(piped.code, 0) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains("page")) << piped.err.toStdString();

    const Outcome help = printara(tmp.path(), {"--help"});
    EXPECT_TRUE(help.out.contains(QRegularExpression("\\n +4 +cancelled"))) << help.out.toStdString();
}
