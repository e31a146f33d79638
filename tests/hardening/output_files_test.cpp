// Output files: the system's reason when a file cannot be written, and no
// temporary files left to pile up.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/common/error.h"
#include "platform/report/document.h"
#include "platform/report/output/output.h"

namespace out = pr::report::output;

namespace {

pr::report::Document onePage() {
    pr::report::Document doc;
    doc.pages.emplace_back();
    return doc;
}

// Runs disk_writer in a mount namespace of its own over a 48 KiB disk and a
// read-only one; nothing is mounted for the rest of the machine.
TEST(OutputFiles, AFullOrReadOnlyDiskGivesTheSystemsReasonAndLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("full") && QDir(dir.path()).mkpath("ro"));
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=48k tmpfs \"$1/full\" && mount -t tmpfs -o ro,size=48k tmpfs \"$1/ro\" || exit 77\n"
        "exec \"$2\" \"$1/full/report.pdf\" \"$1/ro/report.pdf\" \"$1/missing/report.pdf\"");
    QProcess p;
    p.start("unshare", {"-rm", "sh", "-c", script, "sh", dir.path(), PR_DISK_WRITER});
    ASSERT_TRUE(p.waitForFinished(120000)) << "disk_writer did not finish";
    if (p.exitCode() == 77 || p.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "no small tmpfs can be mounted here (unshare -rm, mount): "
                     << p.readAllStandardError().toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << p.readAllStandardError().toStdString();
    const QString reasons[] = {"No space left on device", "Read-only file system", "No such file or directory"};
    const char *folders[] = {"full", "ro", "missing"};
    for (int i = 0; i < 3; ++i) {
        const QStringList said = lines[i].split(u'\t');
        const QString expected = QStringLiteral("\"%1/%2/report.pdf\": %3").arg(dir.path(), folders[i], reasons[i]);
        EXPECT_TRUE(said[0].startsWith("Cannot ") && said[0].endsWith(expected)) << said[0].toStdString();
        EXPECT_EQ(said.value(1).toStdString(), "") << "left behind in " << folders[i];
    }
}

TEST(OutputFiles, TemporaryFilesOfDeadWritersOnThisHostAreRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    QProcess gone; // a pid that has just ended
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    const QString dead = QStringLiteral(".old-1.pdf.%1-%2.printara-part").arg(host).arg(deadPid);
    const QString living = QStringLiteral(".old-2.pdf.%1-%2.printara-part").arg(host).arg(getppid());
    const QString elsewhere = QStringLiteral(".old-3.pdf.other-host-%1.printara-part").arg(deadPid);
    const QString notOurs = QStringLiteral("notes.part");
    for (const QString &name : {dead, living, elsewhere, notOurs}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    out::writePdf(onePage(), dir.filePath("new.pdf"), false);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected{elsewhere, living, "new.pdf", notOurs};
    expected.sort();
    left.sort();
    EXPECT_EQ(left.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

} // namespace
