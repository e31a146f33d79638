// The four reports whose templates keep the printer's paper (the signature
// sheet, the registration-control card, the persons report, the internal
// documents list) come out as PDF on the system's paper, every word where it
// is on any other paper; the reports made for A4 stay on A4.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <map>

#include "../common/cli_run.h"
#include "../system/pdf_words.h"

namespace {

TEST(PaperReports, ThePrintersPaperIsTheSystemsPaperAndPositionsHoldFromTheTopLeft) {
    const char *const ownPaper[] = {"OrvRep.pdf", "kregk_u.pdf", "pers_repU.pdf", "IntDocRep.pdf"};
    const char *const onA4[] = {"regcart_u.pdf", "rep2_doc.pdf"};
    struct Case {
        const char *papersize; // nullptr: nothing names a paper
        QSizeF sheet;
    } cases[] = {{"a4", {210, 297}}, {"letter", {215.9, 279.4}}, {nullptr, {210, 297}}};
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    std::map<QString, std::vector<PdfWord>> first; // words of each report on the first paper
    for (const Case &c : cases) {
        const std::string what = c.papersize ? c.papersize : "(unset)";
        SCOPED_TRACE(what);
        for (const char *v : {"LC_ALL", "LC_PAPER", "LANG"})
            qunsetenv(v);
        c.papersize ? qputenv("PAPERSIZE", c.papersize) : qunsetenv("PAPERSIZE");
        qputenv("PAPERCONF", tmp.filePath("no-papersize").toUtf8());
        const QString out = QStringLiteral("demo-%1").arg(c.papersize ? c.papersize : "unset");
        const Outcome r = printara(tmp.path(), {"demo", "--out", out});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        for (const char *name : ownPaper) {
            SCOPED_TRACE(name);
            const QString pdf = tmp.filePath(out + "/" + name);
            const QSizeF size = pageSizeMm(pdf);
            EXPECT_NEAR(size.width(), c.sheet.width(), 0.2);
            EXPECT_NEAR(size.height(), c.sheet.height(), 0.2);
            // A text running past the narrower sheet's edge (the internal
            // list's correspondent names run past every paper) is cut there.
            std::vector<PdfWord> words = pdfWords(pdf);
            std::erase_if(words, [](const PdfWord &w) { return w.xMaxMm > 209.5; });
            ASSERT_GT(words.size(), 10u);
            auto [at, isFirst] = first.emplace(name, words);
            if (isFirst)
                continue;
            const std::vector<PdfWord> &before = at->second;
            ASSERT_EQ(words.size(), before.size());
            // The moment of printing (a footer's time and date) moves between runs.
            static const QRegularExpression clock(QStringLiteral(R"(^\d\d(:\d\d){1,2}$|^\d\d\.\d\d\.\d{4}$)"));
            for (size_t k = 0; k < words.size(); ++k) {
                if (!(clock.match(words[k].text).hasMatch() && clock.match(before[k].text).hasMatch()))
                    EXPECT_EQ(words[k].text, before[k].text);
                EXPECT_NEAR(words[k].xMinMm, before[k].xMinMm, 0.01) << words[k].text.toStdString();
                EXPECT_NEAR(words[k].yMinMm, before[k].yMinMm, 0.01) << words[k].text.toStdString();
            }
        }
        for (const char *name : onA4) {
            const QSizeF size = pageSizeMm(tmp.filePath(out + "/" + name));
            EXPECT_NEAR(size.width(), 210, 0.2) << name;
            EXPECT_NEAR(size.height(), 297, 0.2) << name;
        }
    }
    qunsetenv("PAPERSIZE");
    qunsetenv("PAPERCONF");
}

} // namespace
