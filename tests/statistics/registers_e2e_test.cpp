// The register and the persons report through the real module, as a host
// calls them; the PDF read back: texts at their places, charts as text and
// vector paths, no raster image.
#include <dlfcn.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../system/pdf_words.h"
#include "platform/catalog/catalog.h"
#include "register_fixture.h"

namespace {

// Entry points looked up by name at run time. dlsym checks no types, so each signature here has to
// be kept equal to the exported function by hand.
struct Module {
    void *h = nullptr;
    uint8_t (*initdll)(uintptr_t, void *) = nullptr;
    void (*freedll)() = nullptr;
    void (*printrep2_doc)(const char *, const char *, const char *, const char *, const char *, const char *,
                          const char *, const char *, uint32_t, uint32_t, uint32_t) = nullptr;
    void (*printpers_repU)(const char *, const char *, const char *, const char *, const char *, const char *,
                           uint32_t) = nullptr;
    const char *(*lastError)() = nullptr;

    // Loads the library on the first call and shares it between the tests; it is not unloaded. A
    // failed load returns an object with null pointers, which ok() reports.
    static Module &get() {
        static Module m = [] {
            Module l;
            // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a print,
            // and RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
            l.h = dlopen(PR_BINARY_DIR "/lib/libPrintara.so", RTLD_NOW | RTLD_LOCAL);
            if (!l.h) return l;
            l.initdll = reinterpret_cast<decltype(l.initdll)>(dlsym(l.h, "initdll"));
            l.freedll = reinterpret_cast<decltype(l.freedll)>(dlsym(l.h, "freedll"));
            l.printrep2_doc = reinterpret_cast<decltype(l.printrep2_doc)>(dlsym(l.h, "printrep2_doc"));
            l.printpers_repU = reinterpret_cast<decltype(l.printpers_repU)>(dlsym(l.h, "printpers_repU"));
            l.lastError = reinterpret_cast<decltype(l.lastError)>(dlsym(l.h, "PrintaraLastError"));
            return l;
        }();
        return m;
    }
    // Has to hold before any pointer is called: one missing export is enough to make it false.
    bool ok() const { return h && initdll && freedll && printrep2_doc && printpers_repU && lastError; }
};

// Converts to the single-byte Cyrillic code page in which the tests pass text to the exports. In
// cp(...).c_str() the string is a temporary, so the pointer lasts until the end of the calling
// statement and must not be stored.
std::string cp(const QString &s) { return pr::catalog::toCp1251(s).toStdString(); }

// What is drawn as vector fill paths in each colour, and whether any raster image is embedded.
struct Vector {
    int redPaths = 0;
    bool images = false;
};
// Converts the PDF to SVG with pdftocairo and searches the markup. If the SVG cannot be opened the
// result has zero red paths, so callers must check redPaths as well: images == false alone would
// also be true for a failed conversion.
Vector vectorContent(const QString &pdf, const QString &dir) {
    Vector v;
    const QString svg = dir + "/page.svg";
    QProcess p;
    p.start("pdftocairo", {"-svg", pdf, svg}); // every page into one file
    p.waitForFinished(30000);
    QFile f(svg);
    if (!f.open(QIODevice::ReadOnly)) return v;
    const QString text = QString::fromUtf8(f.readAll());
    // Pure red is how the SVG writes the colour of a chart's first bar. [^>]* keeps the match
    // inside one path tag.
    static const QRegularExpression path(R"(<path[^>]*fill:rgb\(100%,0%,0%\))");
    v.redPaths = int(text.count(path));
    v.images = text.contains("<image");
    return v;
}

class RegistersE2E : public ::testing::Test {
protected:
    // The exports are checked before initdll is called through them. The module works on the
    // registry's own connection and does not open one itself.
    void SetUp() override {
        ASSERT_TRUE(m.ok()) << "libPrintara.so or one of its exports cannot be loaded: " << dlerror();
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(m.initdll(0, reg.db), 1) << m.lastError();
    }
    // Runs before the members are destroyed, so the module lets go of the connection before the
    // registry closes it. The variable is cleared because it belongs to the process and would
    // otherwise reach the next test.
    void TearDown() override {
        m.freedll();
        qunsetenv("PRINTARA_DESTINATION");
    }
    // Call it before the print function: the destination travels through the environment, not
    // through an argument.
    QString toFile(const char *name) {
        const QString f = dir.filePath(name);
        qputenv("PRINTARA_DESTINATION", ("file:" + f).toUtf8());
        return f;
    }
    Module &m = Module::get();
    RegisterRegistry reg;
    QTemporaryDir dir;
};

// The second selection line is passed as null, and the three closing zeros leave no block out.
// Text positions are compared in millimetres with a tolerance of 0.6.
TEST_F(RegistersE2E, RegisterPrintsItsBlocksAndBothChartsAsVectors) {
    const QString pdf = toFile("rep2_doc.pdf");
    m.printrep2_doc(cp(RegisterRegistry::stat()).c_str(), cp(RegisterRegistry::docs()).c_str(),
                    cp(RegisterRegistry::res()).c_str(), cp("Период: март 2009").c_str(), nullptr,
                    cp("Регистър на документите").c_str(), "v1", cp("Резолюции").c_str(), 0, 0, 0);
    // The print function returns nothing, so the last error text is what shows a failure.
    ASSERT_STREQ(m.lastError(), "");
    const auto words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    // Heading and the first document block where the layout puts them.
    const PdfWord *index = findWord(words, "94-00-1");
    const PdfWord *caption = findWord(words, "Документ");
    const PdfWord *line = findWord(words, "Период:");
    const PdfWord *lineEnd = findWord(words, "2009");
    // A missing word comes back as null, so all four are required before their positions are read.
    ASSERT_TRUE(index && caption && line && lineEnd);
    // The expected edge is 14.3 mm, so anything from 13.7 to 14.9 mm passes.
    EXPECT_NEAR(index->xMinMm, 13.0 + 1.3, 0.6);
    EXPECT_NEAR(caption->xMinMm, 13.0 + 2.0, 0.6);
    // The selection line is centred across 190 mm from x 14.7.
    EXPECT_NEAR((line->xMinMm + lineEnd->xMaxMm) / 2, 14.7 + 95.0, 0.6);
    EXPECT_TRUE(findWord(words, "Архив")) << "resDest, known only after the field list is refreshed";
    // The charts: the document chart's title and its legend, the resolution total's label.
    for (const char *w : {"Документи", "общо", "Временно", "Резолюции"})
        EXPECT_TRUE(findWord(words, QString::fromUtf8(w))) << w;
    const PdfWord *pages = findWord(words, "Стр.");
    ASSERT_TRUE(pages);
    EXPECT_NEAR(pages->xMinMm, 12.2 + 0.5, 0.6);
    // Searching for text cannot tell a drawn chart from an embedded bitmap, hence the second look
    // at the page as SVG.
    const Vector v = vectorContent(pdf, dir.path());
    EXPECT_FALSE(v.images);
    // Each chart's first bar and its legend swatch are red paths.
    EXPECT_GE(v.redPaths, 4);
}

// Uses the statistics of person 2, who is Мария Колева in the registry.
TEST_F(RegistersE2E, PersonsReportPrintsTheHeadingAndBothChartsAsVectors) {
    const QString pdf = toFile("pers_repU.pdf");
    const QString stat = pr::sample::personStatisticsQuery(2, RegisterRegistry::from(), RegisterRegistry::to());
    m.printpers_repU(cp(stat).c_str(), cp("Служител: Мария Колева").c_str(), cp("Период: март 2009").c_str(),
                     cp("Справка").c_str(), "v1", cp("Резолюции").c_str(), 0);
    ASSERT_STREQ(m.lastError(), "");
    const auto words = pdfWords(pdf);
    const PdfWord *title = findWord(words, "Справка");
    const PdfWord *person = findWord(words, "Колева");
    ASSERT_TRUE(title && person);
    EXPECT_NEAR(title->xMinMm, 160.0, 0.6);
    // The heading and both charts have to fit on a single page.
    for (const auto &w : words) EXPECT_EQ(w.page, 1);
    for (const char *w : {"Документи", "Приключени,", "общо", "АГ"})
        EXPECT_TRUE(findWord(words, QString::fromUtf8(w))) << w;
    const Vector v = vectorContent(pdf, dir.path());
    EXPECT_FALSE(v.images);
    EXPECT_GE(v.redPaths, 4);
}

} // namespace
