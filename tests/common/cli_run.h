#pragma once
// The command-line host run as a user runs it, in a folder of the test's own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Outcome {
    int code = -1; // the exit status; -1 when it did not exit normally
    QString out, err;
    bool crashed = false;
};

// Off screen, whatever display the test runs on: no window may open. With
// PRINTARA_TEST_DEAD_DISPLAY set, the host runs as on a desktop whose X server
// is gone (DISPLAY names it, no platform is forced) and previews go to `dir`.
inline Outcome printara(const QString &dir, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (const QString dead = env.value("PRINTARA_TEST_DEAD_DISPLAY"); !dead.isEmpty()) {
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", dead);
        env.insert("PRINTARA_PDF_DIR", dir);
    }
    p.setProcessEnvironment(env);
    p.start(PR_BINARY_DIR "/bin/printara", args);
    const std::string what = args.join(' ').toStdString();
    EXPECT_TRUE(p.waitForFinished(120000)) << what;
    Outcome r;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    EXPECT_FALSE(r.crashed) << what;
    r.code = r.crashed ? -1 : p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
