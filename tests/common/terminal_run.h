#pragma once
// The command-line host run on a terminal (a pseudo-terminal as its standard
// streams), as a user at a console runs it, and sent SIGINT as Ctrl+C does.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

struct TerminalRun {
    int code = -1;      // the exit status; -1 when it did not exit normally
    std::string screen; // what the terminal received
};

// Off screen unless `env` says otherwise (name, value pairs set in the
// child). interruptWhen is asked with the screen so far, on every output and a
// few times a second; SIGINT goes once it says so. A run longer than a
// minute is killed, and counts as not exited.
inline TerminalRun onTerminal(const QString &dir, const QStringList &args,
                              const std::function<bool(const std::string &)> &interruptWhen = {},
                              const std::vector<std::pair<const char *, const char *>> &env = {}) {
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
        for (const auto &[name, value] : env)
            setenv(name, value, 1);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (ready < 0)
            break;
        if (ready > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break; // the child has gone: the terminal hangs up
            r.screen.append(buf, size_t(n));
        }
        if (!sent && interruptWhen && interruptWhen(r.screen)) {
            kill(pid, SIGINT);
            sent = true;
        }
    }
    close(master);
    // The terminal hangs up as the program ends, a moment before it has exited.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        usleep(50000);
    if (ended == 0) {
        ADD_FAILURE() << "printara did not end within a minute: " << r.screen;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
    }
    r.code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
