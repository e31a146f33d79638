// The command-line host on a terminal: a one-line progress on standard error,
// Ctrl+C cancels the report (exit 4, nothing written), quiet with --quiet and
// where standard error is not a terminal.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/cli_run.h"

namespace {

struct TerminalRun {
    int code = -1;
    std::string screen; // what the terminal received
};

// Runs the host with a terminal (a pseudo-terminal) as its standard streams;
// sends it SIGINT, as Ctrl+C does, once interruptWhen says so.
TerminalRun onTerminal(const QString &dir, const QStringList &args,
                       const std::function<bool(const std::string &)> &interruptWhen = {}) {
    TerminalRun r;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return r;
    }
    if (pid == 0) {
        if (chdir(QFile::encodeName(dir).constData()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<QByteArray> store{QByteArray(PR_BINARY_DIR "/bin/printara")};
        for (const QString &a : args)
            store.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &s : store)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    bool sent = false;
    // A host that does not end within a minute (one that goes on after the
    // signal) is stopped: the test fails instead of waiting for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            ADD_FAILURE() << "the host did not end within a minute: stopped";
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break; // the child has gone: the terminal hangs up
        r.screen.append(buf, size_t(n));
        if (!sent && interruptWhen && interruptWhen(r.screen)) {
            kill(pid, SIGINT);
            sent = true;
        }
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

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
// search for a second never ends. The signal goes once the host shows the
// library's first progress, so it always comes during the call, and only the
// cancel can end it.
TEST_F(HostProgress, CtrlCCancelsTheReportWithExit4AndNothingWritten) {
    const QString endless =
        "select 't' DOC_TXTTYPE, 'i' DOC_IDTXT, '2026-01-01' DOC_DTZAV, 'e' DOC_EXTID, 'd' DEST_TXT, 'c' COR_NAME,"
        " 'a' DOC_ABOUT from (select 1 n union all select n from (with recursive c(n) as"
        " (select 1 union all select n + 1 from c) select n from c where n = 0))";
    const TerminalRun r = onTerminal(tmp.path(), {"daily", "--db", "r.sqlite", "--lang", "en", "--sql", endless, "--pdf", "out.pdf"},
                                     [](const std::string &s) { return s.find("\r\033[K") != std::string::npos; });
    EXPECT_EQ(r.code, 4) << r.screen;
    // The progress line is cleared before the message.
    EXPECT_NE(r.screen.find("\r\033[Kprintara: The report was cancelled by the user"), std::string::npos) << r.screen;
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
