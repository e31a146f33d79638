// Every report of the demo written twice from the same display lists, once by
// the library's writer and once by Qt's ([Output] PdfWriter=qt): the words,
// their boxes and the rendered pages must agree, and the text must read back
// without ligatures or private-use characters.
#include <gtest/gtest.h>
#include <QDir>
#include <algorithm>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include "../system/pdf_words.h"

namespace {

bool demo(const QString &dir, const QString &out, const QString &ini) {
    const QString config = dir + "/config-" + out;
    QDir().mkpath(config + "/printara");
    QFile f(config + "/printara/Printara.ini");
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(ini.toUtf8());
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.start(PR_BINARY_DIR "/bin/printara", {"demo", "--out", dir + "/" + out, "--documents", "40"});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << p.readAllStandardError().toStdString();
    return ok;
}

QString tool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages at 100 dpi, grey.
std::vector<QImage> renders(const QString &pdf, const QString &stem) {
    QProcess p;
    p.start("pdftoppm", {"-r", "100", "-gray", pdf, stem});
    p.waitForFinished(60000);
    std::vector<QImage> pages;
    const QFileInfo fi(stem);
    const QStringList files = QDir(fi.absolutePath()).entryList({fi.fileName() + "-*.pgm"}, QDir::Files, QDir::Name);
    for (const QString &f : files) pages.push_back(QImage(fi.absolutePath() + "/" + f).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

// Pixels that differ by more than anti-aliasing can explain: far from the
// other image's value at the same place and at each neighbour.
int realDifferences(const QImage &a, const QImage &b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int va = qGray(a.pixel(x, y));
            if (std::abs(va - qGray(b.pixel(x, y))) <= 96) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < b.width() && yy < b.height())
                        near = std::abs(va - qGray(b.pixel(xx, yy))) <= 96;
                }
            n += !near;
        }
    return n;
}

QString digitsAsZero(QString s) {
    for (QChar &c : s)
        if (c.isDigit()) c = u'0';
    return s;
}

} // namespace

TEST(PdfReports, EveryReportMatchesQtsWriterOnTheSameDisplayList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(demo(dir.path(), "own", "[Output]\nPdfWriter=own\n"));
    ASSERT_TRUE(demo(dir.path(), "qt", "[Output]\nPdfWriter=qt\n"));
    const QStringList reports = QDir(dir.filePath("own")).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    ASSERT_GE(reports.size(), 10) << "every template prints in the demo";
    const double tolerance = 0.05; // mm
    for (const QString &name : reports) {
        SCOPED_TRACE(name.toStdString());
        const QString own = dir.filePath("own/" + name), qt = dir.filePath("qt/" + name);
        ASSERT_TRUE(QFile::exists(qt));
        EXPECT_TRUE(tool("qpdf", {"--check", own}).contains("No syntax or stream encoding errors"));

        const std::vector<PdfWord> a = pdfWords(own), b = pdfWords(qt);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        // Each word against the same word on the same page of the other file
        // (pdftotext may order words on one line differently when their
        // tops differ by a hair).
        std::vector<bool> taken(b.size(), false);
        for (const PdfWord &w : a) {
            double best = 1e9;
            size_t at = b.size();
            for (size_t j = 0; j < b.size(); ++j) {
                // The two runs print a second apart: a time of day may differ in its digits.
                if (taken[j] || b[j].page != w.page || digitsAsZero(b[j].text) != digitsAsZero(w.text)) continue;
                const double d = std::max({std::abs(b[j].xMinMm - w.xMinMm), std::abs(b[j].xMaxMm - w.xMaxMm),
                                           std::abs(b[j].yMinMm - w.yMinMm), std::abs(b[j].yMaxMm - w.yMaxMm)});
                if (d < best) best = d, at = j;
            }
            ASSERT_LT(at, b.size()) << "not in Qt's file: " << w.text.toStdString();
            taken[at] = true;
            EXPECT_LE(best, tolerance) << w.text.toStdString() << " on page " << w.page;
            for (QChar c : w.text) {
                const char16_t u = c.unicode();
                EXPECT_FALSE((u >= 0xFB00 && u <= 0xFB06) || (u >= 0xE000 && u <= 0xF8FF))
                    << "U+" << std::hex << int(u) << " in " << w.text.toStdString();
            }
        }

        const std::vector<QImage> pa = renders(own, dir.filePath("own-" + name)), pb = renders(qt, dir.filePath("qt-" + name));
        ASSERT_EQ(pa.size(), pb.size());
        for (size_t p = 0; p < pa.size(); ++p) {
            ASSERT_EQ(pa[p].size(), pb[p].size());
            const int differ = realDifferences(pa[p], pb[p]);
            EXPECT_LE(differ, pa[p].width() * pa[p].height() / 5000) << "page " << p + 1 << ": " << differ << " pixels";
        }
    }
}
