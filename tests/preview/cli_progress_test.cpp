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

TEST_F(HostProgress, CtrlCCancelsTheReportWithExit4AndNothingWritten) {
    const TerminalRun r = onTerminal(tmp.path(), {"register", "--db", "r.sqlite", "--lang", "en", "--pdf", "out.pdf"},
                                     [](const std::string &s) { return s.find("Generating page ") != std::string::npos; });
    EXPECT_EQ(r.code, 4) << r.screen;
    // The line is rewritten in place, then cleared before the message.
    EXPECT_NE(r.screen.find("\r\033[KGenerating page "), std::string::npos) << r.screen;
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
    EXPECT_EQ(quiet.screen.find("page"), std::string::npos) << quiet.screen;

    const Outcome piped = printara(tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "1", "--lang", "en", "--pdf", "c.pdf"});
    EXPECT_EQ(piped.code, 0) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains("page")) << piped.err.toStdString();

    const Outcome help = printara(tmp.path(), {"--help"});
    EXPECT_TRUE(help.out.contains(QRegularExpression("\\n +4 +cancelled"))) << help.out.toStdString();
}
