// Straight to the printer: printregcart with its flag through the real
// module, QPrinter and a CUPS scheduler of the test's own whose default queue
// is a PDF printer. The scheduler comes from scripts/cups-test-server.sh
// (CUPS_SERVER names its socket, PR_CUPS_DIR its folder). The job's document
// as the scheduler received it is read back for its texts and positions; the
// printer's own PDF for its sheet (Ghostscript keeps the drawing, not the text).
#include <dlfcn.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "../system/pdf_words.h"
#include "cards_fixture.h"
#include "platform/catalog/catalog.h"

namespace {

QString tail(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(file);
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    return lines.mid(std::max<qsizetype>(0, lines.size() - 15)).join('\n');
}

QStringList pdfsIn(const QString &dir) { return QDir(dir).entryList({"*.pdf"}, QDir::Files); }

TEST(Printer, CardListPrintsOnTheDefaultPrinterWithoutAPreview) {
    const QString cups = qEnvironmentVariable("PR_CUPS_DIR");
    const QString socket = qEnvironmentVariable("CUPS_SERVER");
    ASSERT_FALSE(cups.isEmpty() || socket.isEmpty()) << "PR_CUPS_DIR and CUPS_SERVER must name the test's scheduler";
    ASSERT_TRUE(QFileInfo(socket).exists())
        << "the test's CUPS scheduler is not running (no socket " << socket.toStdString()
        << "); scripts/cups-test-server.sh start failed:\n"
        << tail(cups + "/log/error_log").toStdString();
    // The scheduler's default queue, not one a user variable names.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    qunsetenv("PRINTARA_DESTINATION");
    QTemporaryDir previews;
    qputenv("PRINTARA_PDF_DIR", previews.path().toUtf8());
    const QString out = cups + "/out";
    for (const QString &f : pdfsIn(out))
        QFile::remove(out + "/" + f);

    void *h = dlopen(PR_BINARY_DIR "/lib/libPrintara.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    auto freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    auto setLang = reinterpret_cast<void (*)(const char *, const char *)>(dlsym(h, "SetLang"));
    auto printregcart = reinterpret_cast<void (*)(const char *, const char *, const char *, const char *, const char *,
                                                  int32_t, uint32_t)>(dlsym(h, "printregcart"));
    auto printRegCart_U = reinterpret_cast<void (*)(const char *, const char *, const char *)>(dlsym(h, "printRegCart_U"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    ASSERT_TRUE(initdll && freedll && setLang && printregcart && printRegCart_U && lastError);

    sqlite3 *db = cardtest::openRegistry();
    ASSERT_EQ(initdll(0, db), 1);
    setLang("bg", "default");
    const std::string org = pr::catalog::toCp1251(QStringLiteral("Община Севлиево")).toStdString();
    printregcart("10,11", "", "", "2.1", org.c_str(), 3, 1);
    ASSERT_STREQ(lastError(), "");
    EXPECT_TRUE(pdfsIn(previews.path()).isEmpty()) << "a preview was made for a print straight to the printer";

    // cups-pdf writes the job's PDF when the job has gone through the filters.
    QElapsedTimer waited;
    waited.start();
    QStringList jobs;
    while ((jobs = pdfsIn(out)).isEmpty() && waited.elapsed() < 60000)
        QThread::msleep(100);
    ASSERT_EQ(jobs.size(), 1) << "no job arrived in " << out.toStdString() << "\n"
                              << tail(cups + "/log/error_log").toStdString();
    const QString printed = out + "/" + jobs[0];
    QDir spool(cups + "/spool");
    // The newest: other tests on this scheduler may have left documents of theirs.
    const QStringList documents = spool.entryList({"d*-001"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(documents.isEmpty()) << "the scheduler kept no document of the job";
    const QString pdf = spool.filePath(documents[0]);

    auto pageSize = [](const QString &file) {
        QProcess info;
        info.start("pdfinfo", {file});
        info.waitForFinished(30000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(text);
        const auto pages = QRegularExpression(R"(Pages:\s+(\d+))").match(text);
        return std::tuple<double, double, int>(size.captured(1).toDouble() * 25.4 / 72,
                                               size.captured(2).toDouble() * 25.4 / 72, pages.captured(1).toInt());
    };
    while (waited.elapsed() < 60000 && std::get<2>(pageSize(printed)) == 0) // still being written
        QThread::msleep(100);
    for (const QString &file : {pdf, printed}) {
        const auto [w, h, pages] = pageSize(file);
        EXPECT_NEAR(w, 210, 1.0) << "A4: " << file.toStdString();
        EXPECT_NEAR(h, 297, 1.0) << "A4: " << file.toStdString();
        EXPECT_EQ(pages, 1) << file.toStdString();
    }

    // Both cards on the sheet, at the places of the layout tables, texts as composed.
    const std::vector<PdfWord> words = pdfWords(pdf);
    const double region = 5.08;
    auto at = [&](const char *text, double x, double y) {
        for (const PdfWord &w : words)
            if (w.text == QString::fromUtf8(text) && std::abs(w.xMinMm - x) < 0.6 && std::abs(w.yMinMm - y) < 0.6)
                return true;
        return false;
    };
    for (double card : {0.0, 73.66}) {
        EXPECT_TRUE(at("Кореспонденти", region + 14.0, region + card + 8.0)) << card;
        EXPECT_TRUE(at("Класиране", region + 14.0, region + card + 63.5)) << card;
        EXPECT_TRUE(at("Kор.", region + 55.9, region + card + 8.0)) << card;
    }
    EXPECT_TRUE(at("94-00-10", region + 14.0, region + 30.5));
    EXPECT_TRUE(at("94-00-11", region + 14.0, region + 73.66 + 30.5));
    EXPECT_TRUE(at("Подател(и)", region + 14.0, region + 12.7));
    EXPECT_TRUE(at("Петя", region + 71.1, region + 30.5));
    for (const PdfWord &w : words)
        EXPECT_EQ(w.page, 1);
    // What the printer made of it: the same sheet, the regular texts still there.
    const std::vector<PdfWord> sheet = pdfWords(printed);
    EXPECT_TRUE(findWord(sheet, "Класиране") && findWord(sheet, "Община")) << printed.toStdString();

    // The next print without the flag shows the preview again (written as PDF without a display).
    printRegCart_U("10", "2.1", org.c_str());
    ASSERT_STREQ(lastError(), "");
    EXPECT_EQ(pdfsIn(previews.path()).size(), 1);
    QThread::msleep(500);
    EXPECT_EQ(pdfsIn(out).size(), 1) << "a second job went to the printer";

    freedll();
    sqlite3_close(db);
}

} // namespace
