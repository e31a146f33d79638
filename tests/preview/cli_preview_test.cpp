// The command-line host on a desktop (the test's own X server, PR_XVFB_DIR):
// Ctrl+C while the preview is open closes it as a cancel, exit status 4.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>

#include "../common/cli_run.h"
#include "../common/terminal_run.h"

namespace {

QByteArray testDisplay() {
    QFile f(QString::fromLocal8Bit(qgetenv("PR_XVFB_DIR")) + "/display");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

TEST(HostOnX, CtrlCWhileThePreviewIsOpenClosesItAsACancel) {
    const QByteArray display = testDisplay();
    ASSERT_FALSE(display.isEmpty()) << "the test's X server is not running (scripts/xvfb-test-server.sh start DIR)";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "10"}).code, 0);
    // The page is laid out before the preview opens; a while later it is open,
    // and waits for the user.
    using Clock = std::chrono::steady_clock;
    Clock::time_point laidOut{}, interrupted{};
    const TerminalRun r = onTerminal(
        tmp.path(), {"cor", "--db", "r.sqlite", "--doc", "1", "--lang", "en"},
        [&](const std::string &screen) {
            if (laidOut == Clock::time_point{} && screen.find("Generating page") != std::string::npos)
                laidOut = Clock::now();
            if (laidOut == Clock::time_point{} || Clock::now() - laidOut < std::chrono::seconds(3))
                return false;
            interrupted = Clock::now();
            return true;
        },
        {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.constData()}});
    ASSERT_NE(interrupted, Clock::time_point{}) << r.screen;
    EXPECT_LT(Clock::now() - interrupted, std::chrono::seconds(10)) << "the preview stayed open";
    EXPECT_EQ(r.code, 4) << r.screen;
    EXPECT_NE(r.screen.find("printara: The report was cancelled by the user"), std::string::npos) << r.screen;
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.pdf"}, QDir::Files), QStringList());
}

} // namespace
