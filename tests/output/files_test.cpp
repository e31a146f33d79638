// PDF and PNG files: what a reader gets back, and nothing left behind on failure.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "platform/common/error.h"
#include "render_helpers.h"

using namespace pr::report;
using namespace testutil;
namespace out = pr::report::output;

namespace {

// Returns the program's standard output, or a null string when it cannot start, runs longer than
// 30 seconds or exits with an error. A failed tool therefore shows up in the tests as missing
// pages, words or fonts.
QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Edges are measured from the page's top left corner, with y growing downwards, as pdftotext
// reports them.
struct Word { QString text; double xMin, yMin, xMax, yMax; }; // mm

struct PdfText {
    double pageW = 0, pageH = 0; // of the first page, mm
    int pages = 0;
    std::vector<Word> words;
};

// Reads the file with pdftotext, whose -bbox output gives a page element per page and a word
// element per word, and picks both out by pattern. Words of all pages go into one list without
// their page number. If the tool fails, the result has no pages and no words.
PdfText readBack(const QString &pdf) {
    PdfText r;
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    // Boxes come in points of 1/72 inch: a width of 595.28 becomes 595.28 * 25.4 / 72 = 210 mm.
    const double mm = 25.4 / 72;
    QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)")re");
    for (auto it = page.globalMatch(html); it.hasNext();) {
        auto m = it.next();
        if (r.pages++ == 0)
            r.pageW = m.captured(1).toDouble() * mm, r.pageH = m.captured(2).toDouble() * mm;
    }
    // The text is taken as it stands in the markup, so a character such as & would stay in its
    // escaped form.
    QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        auto m = it.next();
        r.words.push_back({m.captured(5), m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                           m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm});
    }
    return r;
}

// Gives the first word that matches exactly, or null. The pointer goes into t.words, so it must
// not be used after t is gone.
const Word *find(const PdfText &t, const QString &s) {
    for (const Word &w : t.words)
        if (w.text == s)
            return &w;
    return nullptr;
}

Document sampleDoc() {
    Document doc = docWith({}, 210, 110);
    doc.title = QString::fromUtf8("Кореспондент");
    // This reference is used only until the second page is added, since adding a page may move the
    // first one.
    auto &prims = doc.pages[0].prims;
    prims.push_back(text(doc, QString::fromUtf8("Получател"), 30, 40, 50));
    // Right-aligned in a box from 120 mm, 60 mm wide, so the text must end at 180 mm whatever its
    // own width.
    prims.push_back(text(doc, QString::fromUtf8("ДО"), 120, 20, 60, Align::Right, {"MS Serif", 14, true}));
    prims.push_back(shape(PrimKind::Rect, 10, 70, 50, 20));
    Page second;
    second.prims.push_back(text(doc, QString::fromUtf8("Страница"), 10, 10, 40));
    doc.pages.push_back(second);
    return doc;
}

} // namespace

TEST(Pdf, CyrillicTextIsExtractableAtItsPosition) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cor.pdf");
    const Document doc = sampleDoc();
    out::writePdf(doc, path, false);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cor.pdf"}); // no temporary file
    const PdfText t = readBack(path);
    EXPECT_EQ(t.pages, 2);
    EXPECT_NEAR(t.pageW, 210, 0.2);
    EXPECT_NEAR(t.pageH, 110, 0.2);

    const Word *w = find(t, QString::fromUtf8("Получател"));
    // Stops the test here when the word is missing, because the checks below read through the
    // pointer.
    ASSERT_TRUE(w) << "text not extractable";
    EXPECT_NEAR(w->xMin, 30, 0.5);
    // The reader's word box spans the font's ascent and descent around the baseline.
    const TextMetrics &m = metricsFor({"Arial", 12});
    EXPECT_NEAR(w->yMax - w->yMin, m.ascentMm + m.descentMm, 0.5);
    EXPECT_NEAR(w->yMin, 40, 0.5);
    EXPECT_NEAR(w->xMax - w->xMin, m.widthMm(QString::fromUtf8("Получател")), 0.5);

    const Word *right = find(t, QString::fromUtf8("ДО"));
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->xMax, 180, 0.5);

    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QString::fromUtf8("Кореспондент"))) << info.toStdString();
    const QString fonts = run("pdffonts", {path});
    // Arial and MS Serif are drawn with these installed families. The check looks for a part of
    // the line because an embedded subset carries a prefix before its font name.
    EXPECT_TRUE(fonts.contains("LiberationSans")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationSerif")) << fonts.toStdString();
    // The first two lines are the table's headings.
    for (const QString &line : fonts.split('\n').mid(2))
        if (!line.trimmed().isEmpty()) {
            // The three columns are embedded, subset and Unicode map. The first and last must be
            // yes: without a Unicode map the text might not be extractable. Whether the font is a
            // subset does not matter.
            EXPECT_TRUE(line.contains(QRegularExpression(R"(\s+yes\s+(yes|no)\s+yes\s+)"))) << "not embedded: " << line.toStdString();
        }
}

TEST(Pdf, PageSizeFollowsThePaper) {
    // Code 9 appears with both 210 x 297 and 297 x 210, so the size must come from the document's
    // width and height, not from the paper code alone. Those two cases share the name p9.pdf; each
    // is read back before the next one overwrites it.
    const struct { int code; double w, h; } cases[] = {
        {9, 210, 297}, {-1, 215.9, 279.4}, {256, 120, 80}, {9, 297, 210} /* A4 turned */,
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        Document doc = docWith({}, c.w, c.h);
        doc.pages[0].prims.push_back(text(doc, "x", 10, 10, 10));
        doc.paperCode = c.code;
        const QString path = dir.filePath(QString("p%1.pdf").arg(c.code));
        out::writePdf(doc, path, false);
        const PdfText t = readBack(path);
        EXPECT_NEAR(t.pageW, c.w, 0.2) << c.code;
        EXPECT_NEAR(t.pageH, c.h, 0.2) << c.code;
    }
}

TEST(Pdf, PdfAIsMarkedWhenAsked) {
    QTemporaryDir dir;
    for (bool pdfA : {true, false}) {
        const QString path = dir.filePath(pdfA ? "a.pdf" : "plain.pdf");
        out::writePdf(sampleDoc(), path, pdfA);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The flag is also the expected value, so the same two checks require the marks in a PDF/A
        // file and forbid them in a plain one.
        EXPECT_EQ(bytes.contains("pdfaid:part"), pdfA);
        EXPECT_EQ(bytes.contains("/OutputIntents"), pdfA);
        if (pdfA) {
            EXPECT_NE(readBack(path).words.size(), 0u);
        }
    }
}

TEST(Pdf, ReplacesAnOlderFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.pdf");
    {
        // The inner scope closes the file, which flushes the old content to disk, before writePdf
        // replaces it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }
    out::writePdf(sampleDoc(), path, false);
    EXPECT_TRUE(find(readBack(path), QString::fromUtf8("Страница")));
}

TEST(Pdf, FailureLeavesNoFileBehind) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.pdf"));
    const QString cases[] = {
        dir.filePath("missing/folder/r.pdf"), // folder does not exist
        dir.filePath("plain/r.pdf"),          // a file where a folder should be
        dir.filePath("taken.pdf"),            // the name is a folder: the final rename fails
        QString(),
    };
    for (const QString &path : cases) {
        EXPECT_THROW(out::writePdf(sampleDoc(), path, false), pr::EngineError) << path.toStdString();
        // A failed write must also give up its claim on the path, or the path would still count as
        // being written.
        EXPECT_FALSE(out::isBeingWritten(path)) << path.toStdString();
        // The folder taken.pdf exists from the start and must survive, so it is checked separately
        // after the loop.
        if (!path.endsWith("taken.pdf")) {
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.pdf")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // only "plain", no temporary file
}

TEST(Pdf, PicturesStayVector) {
    QTemporaryDir dir;
    Document doc = docWith({});
    Picture svg;
    svg.svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='5' height='10'/></svg>";
    Picture raster;
    // The format has no alpha channel. A transparent picture could add a soft mask, which
    // pdfimages lists as a row of its own, and the count would no longer be one.
    raster.image = QImage(4, 4, QImage::Format_RGB32);
    raster.image.fill(Qt::blue);
    Primitive a = shape(PrimKind::Picture, 10, 10, 40, 40);
    a.ref = doc.addPicture(svg);
    doc.pages[0].prims.push_back(a);
    const QString vectorOnly = dir.filePath("v.pdf");
    // Written before the raster picture is added, so the two files differ only by that picture.
    out::writePdf(doc, vectorOnly, false);
    Primitive b = shape(PrimKind::Picture, 60, 10, 20, 20);
    b.ref = doc.addPicture(raster);
    doc.pages[0].prims.push_back(b);
    const QString withImage = dir.filePath("r.pdf");
    out::writePdf(doc, withImage, false);

    const auto images = [](const QString &pdf) {
        const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
        // If the tool fails there are no lines and the result is -2, so a failure cannot pass for
        // a file without images.
        return lines.size() - 2; // two heading lines
    };
    EXPECT_EQ(images(vectorOnly), 0);
    EXPECT_EQ(images(withImage), 1);
}

TEST(Png, RejectsAMissingPage) {
    QTemporaryDir dir;
    // The sample has two pages, so page 5 does not exist. The call must throw before it creates
    // anything in the folder.
    EXPECT_THROW(out::writePng(sampleDoc(), 5, dir.filePath("x.png"), 96), pr::EngineError);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}
