// The three cards as a host prints them: the real module, a registry on
// SQLite, the PDF read back for its texts and where they stand.
#include <dlfcn.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../system/pdf_words.h"
#include "cards_fixture.h"
#include "platform/catalog/catalog.h"

namespace {

// Reaches the library only through its exported C functions, as a host does: texts go in and come
// back as code page 1251 bytes, and errors are asked for after the call.
struct Module {
    void *h = nullptr;
    uint8_t (*initdll)(uintptr_t, void *);
    void (*freedll)();
    void (*SetLang)(const char *, const char *);
    void (*printregcart)(const char *, const char *, const char *, const char *, const char *, int32_t, uint32_t);
    void (*printKRegK_U)(const char *, const char *, const char *, const char *);
    void (*printPRegCart_U)(const char *, const char *, const char *);
    void (*printRegCart_U)(const char *, const char *, const char *);
    const char *(*lastError)();

    // The local static loads the library once for all tests and it is never unloaded. Should
    // loading throw, the static stays unset and the next call tries again.
    static Module &get() {
        static Module m = [] {
            Module l;
            // RTLD_NOW makes an unresolved function fail here, with a message, rather than in the
            // middle of a print. RTLD_LOCAL keeps the module's symbols from serving libraries
            // loaded later.
            l.h = dlopen(PR_BINARY_DIR "/lib/libPrintara.so", RTLD_NOW | RTLD_LOCAL);
            if (!l.h)
                throw std::runtime_error(dlerror());
            // The cast takes its type from the field being filled, so a signature is written down
            // only once, in the struct.
            auto sym = [&](auto &fn, const char *name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(l.h, name)); };
            sym(l.initdll, "initdll");
            sym(l.freedll, "freedll");
            sym(l.SetLang, "SetLang");
            sym(l.printregcart, "printregcart");
            sym(l.printKRegK_U, "printKRegK_U");
            sym(l.printPRegCart_U, "printPRegCart_U");
            sym(l.printRegCart_U, "printRegCart_U");
            sym(l.lastError, "PrintaraLastError");
            return l;
        }();
        return m;
    }
    // Describes the most recent call, so it has to be read before the next one; an empty text
    // means that call succeeded.
    QString error() const { return pr::catalog::fromCp1251(lastError()); }
};

// Returns a temporary string: its c_str() passed straight into a call lives until that call
// returns and must not be kept.
std::string cp1251(const char *utf8) { return pr::catalog::toCp1251(QString::fromUtf8(utf8)).toStdString(); }

// The results point into the given vector, which has to outlive them unchanged. Only whole words
// match, so "Получател(и):" isn't found by "Получател".
std::vector<const PdfWord *> all(const std::vector<PdfWord> &words, const QString &text) {
    std::vector<const PdfWord *> out;
    for (const auto &w : words)
        if (w.text == text)
            out.push_back(&w);
    return out;
}

constexpr double kRegion = 5.08; // region edge; band elements are placed from it

// Each test runs one full cycle of the module, from initdll to freedll, on a registry that the
// test opens and closes itself.
class CardsThroughTheModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = cardtest::openRegistry();
        // Gives previews a folder that goes away with the test; prints that set a destination of
        // their own don't use it.
        qputenv("PRINTARA_PDF_DIR", dir.path().toUtf8());
        ASSERT_EQ(lib.initdll(0, db), 1);
        lib.SetLang("bg", "default");
    }
    void TearDown() override {
        // The module works on the test's connection, so it is shut down before that is closed.
        // Ending the cycle also drops the open card projects, whose captions would otherwise keep
        // the language of this test.
        lib.freedll();
        // The environment belongs to the whole process, so the file name must not reach the next
        // test.
        qunsetenv("PRINTARA_DESTINATION");
        sqlite3_close(db);
    }
    // Call it before the print it is meant for; the destination then holds for all later prints
    // until the next call.
    QString toFile(const QString &name) {
        const QString f = dir.filePath(name);
        qputenv("PRINTARA_DESTINATION", ("file:" + f).toUtf8());
        return f;
    }
    // The word at (x, y) of the sheet, within the tolerance of the layout tables.
    static void expectAt(const std::vector<PdfWord> &words, const char *text, double x, double y, int page = 1) {
        // The same word can stand on several cards, so one occurrence at the right place is
        // enough.
        for (const PdfWord *w : all(words, QString::fromUtf8(text)))
            if (w->page == page && std::abs(w->xMinMm - x) < 0.6 && std::abs(w->yMinMm - y) < 0.6)
                return;
        // On failure the places where the word was really found are listed, which shows whether it
        // moved or is missing altogether.
        std::string seen;
        for (const PdfWord *w : all(words, QString::fromUtf8(text)))
            seen += " p" + std::to_string(w->page) + "(" + std::to_string(w->xMinMm) + "," + std::to_string(w->yMinMm) + ")";
        ADD_FAILURE() << text << " not at (" << x << ", " << y << ") on page " << page << "; seen:" << seen;
    }
    // A centred line from its first to its last word.
    static void expectCentredAt(const std::vector<PdfWord> &words, const char *first, const char *last, double centre,
                                double y) {
        // The PDF yields single words, so the middle of the line is worked out from the left edge
        // of its first word and the right edge of its last. The first pair on the wanted height
        // decides.
        for (const PdfWord *a : all(words, QString::fromUtf8(first)))
            for (const PdfWord *b : all(words, QString::fromUtf8(last)))
                if (std::abs(a->yMinMm - y) < 0.6 && std::abs(b->yMinMm - y) < 0.6) {
                    EXPECT_NEAR((a->xMinMm + b->xMaxMm) / 2, centre, 0.6) << first;
                    return;
                }
        ADD_FAILURE() << first << " ... " << last << " not found at y " << y;
    }
    Module &lib = Module::get();
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
};

TEST_F(CardsThroughTheModule, RegistrationCard) {
    const QString pdf = toFile("regcart.pdf");
    lib.printRegCart_U("10,11", "2.1", cp1251("Община Севлиево").c_str());
    ASSERT_EQ(lib.error(), "");
    EXPECT_NEAR(pageSizeMm(pdf).width(), 210, 0.5);
    EXPECT_NEAR(pageSizeMm(pdf).height(), 297, 0.5);
    const auto words = pdfWords(pdf);
    // Two cards share the sheet, the second 73.66 mm below the first, so every fixed caption is
    // looked for twice.
    for (double card : {0.0, 73.66}) {
        // The title is centred in a box that starts 12.7 mm into the region and is 127 mm wide:
        // 5.08 + 12.7 + 63.5 = 81.28 mm.
        expectCentredAt(words, "Регистрационно", "карта", kRegion + 12.7 + 127.0 / 2, kRegion + card + 1.3);
        expectAt(words, "Кореспонденти", kRegion + 14.0, kRegion + card + 8.0);
        expectAt(words, "Kор.", kRegion + 55.9, kRegion + card + 8.0);
        expectAt(words, "Тип", kRegion + 14.0, kRegion + card + 43.2);
        expectAt(words, "Класиране", kRegion + 14.0, kRegion + card + 63.5);
    }
    expectAt(words, "94-00-10", kRegion + 14.0, kRegion + 30.5);
    expectAt(words, "Подател(и)", kRegion + 14.0, kRegion + 12.7);
    expectAt(words, "Петя", kRegion + 71.1, kRegion + 30.5);
    expectAt(words, "Получател(и):", kRegion + 14.0, kRegion + 73.66 + 12.7 + 3.2, 1); // second line of the sent card
}

TEST_F(CardsThroughTheModule, ControlCardThroughTheDispatcher) {
    const QString pdf = toFile("kregk.pdf");
    qputenv("PAPERSIZE", "letter");
    lib.printregcart("10", cp1251("Резолюции").c_str(), cp1251("резолюция").c_str(), "2.1", "", 1, 0);
    qunsetenv("PAPERSIZE");
    ASSERT_EQ(lib.error(), "");
    // The printer's own paper; a file gets the system's paper (tests/paper).
    EXPECT_NEAR(pageSizeMm(pdf).width(), 215.9, 0.5);
    EXPECT_NEAR(pageSizeMm(pdf).height(), 279.4, 0.5);
    const auto words = pdfWords(pdf);
    expectAt(words, "94-00-10/14.03.2026", kRegion + 6.8, kRegion + 12.7);
    expectAt(words, "Иван", kRegion + 41.9, kRegion + 12.7);
    expectAt(words, "Резолюции", kRegion + 7.7, kRegion + 36.8);
    expectAt(words, "Последна", kRegion + 7.6, kRegion + 61.0);
    expectAt(words, "Спешни", kRegion + 25.4, kRegion + 71.0);
    expectAt(words, "10", kRegion + 6.6, kRegion + 75.4);
    expectAt(words, "20-03-2026", kRegion + 7.1 + 1.0, kRegion + 49.2); // after the leading blank
    expectAt(words, "94-00-13", kRegion + 104.6, kRegion + 49.2 + 2.4);
    expectAt(words, "Велмор", kRegion + 78.2, kRegion + 75.4);
    bool joined = false; // the version line runs straight into the print date
    for (const PdfWord &w : words)
        joined |= w.text.startsWith("2.1/") && w.text.size() > 4;
    EXPECT_TRUE(joined);
    expectCentredAt(words, "Регистрационно", "карта", kRegion + 5.1 + 108.7 / 2, kRegion + 1.3);
}

TEST_F(CardsThroughTheModule, FeeCardInEnglish) {
    lib.SetLang("en", "default");
    const QString pdf = toFile("pregcart.pdf");
    // Document 12 is included because it has no fee, which lets the count at the end show that the
    // heading is left out with it.
    lib.printregcart("10,12", "", "", "2.1", cp1251("Община Севлиево").c_str(), 2, 0);
    ASSERT_EQ(lib.error(), "");
    EXPECT_NEAR(pageSizeMm(pdf).width(), 210, 0.5);
    const auto words = pdfWords(pdf);
    expectAt(words, "fee", kRegion + 54.9, kRegion + 40.6);
    expectAt(words, "F-1", kRegion + 54.9, kRegion + 36.8);
    expectAt(words, "Sender(s)", kRegion + 14.0, kRegion + 14.0);
    // Names come from the registry and stay as they are stored; only captions and composed
    // headings follow the language.
    expectAt(words, "Георги", kRegion + 14.0, kRegion + 74.9);
    // Fee cards stand 83.82 mm apart, more than the registration cards, which puts this number at
    // 5.08 + 83.82 + 36.8 = 125.7 mm.
    expectAt(words, "94-00-12", kRegion + 14.0, kRegion + 83.82 + 36.8);
    EXPECT_EQ(all(words, "fee").size(), 1u); // the second document has no fee
}

TEST_F(CardsThroughTheModule, CaptionsKeepTheLanguageOfTheFirstPrint) {
    // The card's project stays open, so its captions are set once per cycle;
    // the texts composed for each card follow the language of the moment.
    toFile("kregk-bg.pdf");
    lib.printKRegK_U("10", cp1251("Резолюции").c_str(), "", "2.1");
    ASSERT_EQ(lib.error(), "");
    // Switched between two prints of the same cycle; after a freedll the project would open afresh
    // and the case would show nothing.
    lib.SetLang("en", "default");
    const QString pdf = toFile("kregk-en.pdf");
    lib.printKRegK_U("10", cp1251("Резолюции").c_str(), "", "2.1");
    ASSERT_EQ(lib.error(), "");
    const auto words = pdfWords(pdf);
    // The first three checks are captions of the project, still in Bulgarian; the two after them
    // are headings composed for each card, already in English.
    expectAt(words, "Дата:", kRegion + 7.1, kRegion + 45.0); // a colon and no blank
    expectAt(words, "Изпратен", kRegion + 44.2, kRegion + 45.0);
    expectAt(words, "Класиране:", kRegion + 6.6, kRegion + 71.0);
    expectAt(words, "Subject", kRegion + 7.7, kRegion + 26.9);
    expectAt(words, "Last", kRegion + 7.6, kRegion + 61.0);
    EXPECT_TRUE(all(words, "Date:").empty());
}

TEST_F(CardsThroughTheModule, AWrongIdListIsRefusedByName) {
    const QString pdf = toFile("refused.pdf");
    // An empty element has no text to quote, so the message names it by its position, counted from
    // 1.
    lib.printregcart("10,,11", "", "", "1", "", 3, 0);
    EXPECT_TRUE(lib.error().contains("element 2")) << lib.error().toStdString();
    // The leading 10 must not be taken as an id with the rest ignored: the whole element is
    // refused and quoted.
    lib.printRegCart_U("10; drop table documents", "1", "");
    EXPECT_TRUE(lib.error().contains("drop table")) << lib.error().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // A refused call leaves the module usable: the next good one clears the error and writes to
    // the same file.
    lib.printRegCart_U("10", "1", "");
    EXPECT_EQ(lib.error(), "");
    EXPECT_TRUE(QFile::exists(pdf));
}

} // namespace
