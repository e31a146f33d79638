// The processing report through the real module, as a host calls it, read
// back from the PDF: texts, and where the headline elements stand.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "host_api.h"
#include "pdf_words.h"
#include "platform/catalog/catalog.h"
#include "platform/display/document.h"
#include "rd_registry.h"

namespace {

using pr::catalog::toCp1251;

struct Module {
    HostApi api;
    void (*SetLang)(const char *, const char *) = nullptr;
    void (*printrd_unit)(const char *, const char *, int32_t, int32_t, uint32_t) = nullptr;
    bool load() {
        if (!api.load(PR_BINARY_DIR "/lib/libPrintara.so"))
            return false;
        SetLang = reinterpret_cast<decltype(SetLang)>(dlsym(api.handle, "SetLang"));
        printrd_unit = reinterpret_cast<decltype(printrd_unit)>(dlsym(api.handle, "printrd_unit"));
        return SetLang && printrd_unit;
    }
};

// The printed line that holds the word `word`: its words joined, the left
// edge of its first word and the right edge of its last.
struct Line {
    QString text;
    double left = 0, right = 0, top = 0;
};
Line lineOf(const std::vector<PdfWord> &words, const QString &word) {
    Line l;
    const PdfWord *at = findWord(words, word);
    if (!at)
        return l;
    l.top = at->yMinMm;
    l.left = 1e9;
    for (const PdfWord &w : words) {
        if (w.page != at->page || std::abs(w.yMinMm - at->yMinMm) > 0.2)
            continue;
        l.text += (l.text.isEmpty() ? "" : " ") + w.text;
        l.left = std::min(l.left, w.xMinMm);
        l.right = std::max(l.right, w.xMaxMm);
    }
    return l;
}

TEST(ProcessingModule, PrintsAChainWithItsHeadingBlocksAndFooter) {
    Module m;
    ASSERT_TRUE(m.load()) << "the module or one of its exports cannot be bound";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sqlite3 *db = rdRegistry();
    auto printTo = [&](const QString &file, const char *lang, int32_t first, int32_t doc) {
        qputenv("PRINTARA_DESTINATION", ("file:" + dir.filePath(file)).toUtf8());
        m.SetLang(lang, "default");
        m.printrd_unit("5.2", toCp1251("Справка за обработката").constData(), first, doc, 1);
        EXPECT_STREQ(m.api.lastError(), "");
        return pdfWords(dir.filePath(file));
    };
    ASSERT_EQ(m.api.initdll(0, db), 1);

    const std::vector<PdfWord> bg = printTo("bg.pdf", "bg", 300, 301);
    constexpr double tol = 0.6;
    // Heading: the title centred in its memo, the version label right-aligned under it.
    const Line title = lineOf(bg, "Справка");
    EXPECT_EQ(title.text, "Справка за обработката");
    EXPECT_NEAR((title.left + title.right) / 2, 12.7 + 33.0 + 157.7 / 2, tol);
    EXPECT_NEAR(title.top, 5.1 + 10.2, tol);
    const Line version = lineOf(bg, "вер.5.2");
    EXPECT_NEAR(version.right, 12.7 + 166.8 + 25.4, tol);
    EXPECT_NEAR(version.top, 5.1 + 32.8, tol);
    EXPECT_EQ(lineOf(bg, "ВЕЛМОР-ОФИС").text, "ВЕЛМОР-ОФИС вер.5.2");
    // The first document block starts under the heading; its first resolution under it.
    const double doc1 = 5.1 + 38.1;
    const Line head = lineOf(bg, "Заявление");
    EXPECT_EQ(head.text, "Заявление No: 70-00-2 / 10.03.2009");
    EXPECT_NEAR((head.left + head.right) / 2, 12.7 + 2.5 + 187.5 / 2, tol);
    EXPECT_NEAR(head.top, doc1 + 2.3, tol);
    const Line deadline = lineOf(bg, "Срок");
    EXPECT_TRUE(deadline.text.startsWith("Срок за приключване")) << deadline.text.toStdString();
    EXPECT_NEAR(deadline.left, 12.7 + 0.3, tol);
    EXPECT_NEAR(deadline.top, doc1 + 9.4, tol);
    // The block is as tall as designed unless a memo needs more: one line of the
    // heading memo (Arial 12 bold) is taller than its 4.3 mm.
    const double headingLine = pr::report::metricsFor({"Arial", 12, true, false, 0xff000000}).lineHeightMm;
    const PdfWord *resolution = findWord(bg, "Резолюция");
    ASSERT_NE(resolution, nullptr);
    EXPECT_NEAR((resolution->xMinMm + resolution->xMaxMm) / 2, 12.7 + 0.3 + 25.4 / 2, tol);
    EXPECT_NEAR(resolution->yMinMm, doc1 + 39.9 + std::max(0.0, headingLine - 4.3), 0.2);
    EXPECT_EQ(lineOf(bg, "Гама").text, "за Мария Колева, Гама АД");
    // Footer: the page label, this sheet, a slash and a blank, the sheet count (three
    // documents and three resolutions need a second sheet).
    const Line footer = lineOf(bg, "Стр.");
    EXPECT_TRUE(footer.text.startsWith("Стр. 1/ 2 ")) << footer.text.toStdString();
    EXPECT_NEAR(footer.left, 12.7, tol);
    EXPECT_NEAR(footer.top, 256.5 + 2.5, tol);

    // The project opens on every call, so the captions follow the language.
    const std::vector<PdfWord> en = printTo("en.pdf", "en", 300, 301);
    EXPECT_NE(findWord(en, "Resolution"), nullptr);
    EXPECT_NE(findWord(en, "ver.5.2"), nullptr);
    EXPECT_EQ(findWord(en, "Резолюция"), nullptr);

    // A document that is not there: the heading and the footer alone.
    const std::vector<PdfWord> none = printTo("none.pdf", "bg", 0, 999);
    EXPECT_NE(findWord(none, "Справка"), nullptr);
    EXPECT_NE(findWord(none, "Стр."), nullptr);
    EXPECT_EQ(findWord(none, "Срок"), nullptr);

    m.api.freedll();
    sqlite3_close(db);
}

} // namespace
