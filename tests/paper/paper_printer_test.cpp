// On a printer, "the printer's current paper" is the destination's default
// medium: the registration-control card (paper -1) goes out on whatever the
// queue's default page size is, [Output] Paper overriding it, while a card
// made for A4 stays on A4. The cards' CUPS scheduler
// (scripts/cups-test-server.sh; CUPS_SERVER names its socket, PR_CUPS_DIR its
// folder) keeps each job's document in its spool, read back for its sheet.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <QThread>

#include "../common/cli_run.h"
#include "../system/pdf_words.h"

namespace {

TEST(PaperPrinter, ThePrintersPaperIsTheQueuesDefaultMediumUnlessTheSettingNamesOne) {
    const QString cups = qEnvironmentVariable("PR_CUPS_DIR");
    const QString socket = qEnvironmentVariable("CUPS_SERVER");
    ASSERT_FALSE(cups.isEmpty() || socket.isEmpty()) << "PR_CUPS_DIR and CUPS_SERVER must name the test's scheduler";
    ASSERT_TRUE(QFileInfo(socket).exists()) << "the test's CUPS scheduler is not running (no socket "
                                            << socket.toStdString() << ")";
    QFile queueFile(cups + "/queue");
    ASSERT_TRUE(queueFile.open(QIODevice::ReadOnly));
    const QString queue = QString::fromUtf8(queueFile.readAll()).trimmed();
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(printara(tmp.path(), {"sample", "--db", "r.sqlite", "--documents", "20"}).code, 0);
    // A settings folder of the test's own, for the case that names a paper.
    qputenv("XDG_CONFIG_HOME", tmp.filePath("config").toUtf8());
    QDir(tmp.path()).mkpath("config/printara");
    QDir spool(cups + "/spool");

    struct Case {
        const char *medium, *kind, *setting;
        QSizeF sheet;
    } cases[] = {
        {"Letter", "1", nullptr, {215.9, 279.4}},
        {"A4", "1", nullptr, {210, 297}},
        {"Letter", "1", "a4", {210, 297}},
        {"Letter", "3", nullptr, {210, 297}}, // the registration card is made for A4
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.medium) + " card " + c.kind + " setting " + (c.setting ? c.setting : "-"));
        QProcess admin;
        admin.start("lpadmin", {"-h", socket, "-p", queue, "-o", QStringLiteral("PageSize=%1").arg(c.medium)});
        ASSERT_TRUE(admin.waitForFinished(30000) && admin.exitCode() == 0) << admin.readAllStandardError().toStdString();
        QFile ini(tmp.filePath("config/printara/Printara.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(c.setting ? QByteArray("[Output]\nPaper=") + c.setting + "\n" : QByteArray());
        ini.close();
        for (const QString &f : spool.entryList({"d*"}, QDir::Files))
            spool.remove(f);

        const Outcome r = printara(tmp.path(), {"card", "--db", "r.sqlite", "--kind", c.kind, "--ids", "3", "--printer"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QElapsedTimer waited;
        waited.start();
        QStringList documents;
        while ((documents = spool.entryList({"d*-001"}, QDir::Files)).isEmpty() && waited.elapsed() < 60000)
            QThread::msleep(100);
        ASSERT_EQ(documents.size(), 1) << "the scheduler kept no document of the job";
        QSizeF size;
        while ((size = pageSizeMm(spool.filePath(documents[0]))).isEmpty() && waited.elapsed() < 60000)
            QThread::msleep(100); // still being received
        EXPECT_NEAR(size.width(), c.sheet.width(), 1.0);
        EXPECT_NEAR(size.height(), c.sheet.height(), 1.0);
    }
    // The queue as the scheduler made it, for the cards' test.
    QProcess admin;
    admin.start("lpadmin", {"-h", socket, "-p", queue, "-o", "PageSize=A4"});
    EXPECT_TRUE(admin.waitForFinished(30000) && admin.exitCode() == 0);
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
