// Output files: the system's reason when a file cannot be written, and no
// temporary files left to pile up.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/common/error.h"
#include "platform/display/document.h"
#include "platform/output/output.h"
#include "platform/output/partfile.h"
#include "text_pages.h"

namespace out = pr::report::output;

namespace {

pr::report::Document onePage() {
    pr::report::Document doc;
    doc.pages.emplace_back();
    return doc;
}

// What writing `doc` to `path` said ("" when it succeeded).
QString writeMessage(const pr::report::Document &doc, const QString &path) {
    try {
        out::writePdf(doc, path, false);
    } catch (const pr::EngineError &e) {
        return e.message();
    }
    return {};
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

// Each step of a write failing as the system would: the message names the
// system's reason, the file keeps its old contents and nothing is left beside it.
TEST(OutputFiles, EveryFailingStepOfAWriteGivesTheSystemsReason) {
    const struct {
        out::PartStep step;
        int err;
        const char *stem;
    } cases[] = {
        {out::PartStep::Open, EMFILE, "Cannot create the file"},
        {out::PartStep::Write, ENOSPC, "Cannot write the file"},
        {out::PartStep::Flush, EDQUOT, "Cannot write the file"},
        {out::PartStep::Fsync, EIO, "Cannot write the file"},
        {out::PartStep::Rename, EXDEV, "Cannot write the file"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("report.pdf");
    const pr::report::Document doc = textPages(300); // larger than the writer's buffer
    out::writePdf(doc, path, false);
    ASSERT_GT(QFileInfo(path).size(), 3 * 64 * 1024) << "the file must pass through the buffer several times";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    for (const auto &c : cases) {
        out::injectPartFailure(c.step, c.err);
        const QString said = writeMessage(doc, path);
        out::clearPartFailure();
        EXPECT_EQ(said.toStdString(), QStringLiteral("%1 \"%2\": %3").arg(c.stem, path, strerror(c.err)).toStdString());
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_TRUE(now.readAll() == before) << said.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"}) << said.toStdString();
    }
    // A failure past the first buffer, while the pages are still being drawn.
    out::injectPartFailure(out::PartStep::Write, ENOSPC, 2);
    const QString said = writeMessage(doc, path);
    out::clearPartFailure();
    EXPECT_TRUE(said.endsWith(strerror(ENOSPC))) << said.toStdString();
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
