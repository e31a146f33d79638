// The PDF writer over hand-made documents: structure as a checker reads it,
// text that reads back as shaped, the same bytes on any number of threads,
// damaged fonts refused, caches that do not grow with prints, threads only
// for long prints.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <thread>
#include "../output/render_helpers.h"
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/output/pdf.h"
#include "platform/settings/settings.h"

using namespace pr::report;
using namespace testutil;
namespace out = pr::report::output;

namespace {

struct Tool {
    int code = -1;
    QByteArray out, err;
};

Tool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    Tool r;
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts the reader must get back letter for letter: a ligature candidate, a
// letter with a combining accent, Cyrillic, a justified line, centred and
// right-aligned texts and one cut at its box.
const char *const kTexts[] = {"Velmor Office – affine fluff", "Съдържание на преписката",
                              "Разпределено на служителя за изпълнение", "и\u0300 ѝ", "Страница 1 / 3",
                              "Отрязан много дълъг текст"};

Document textDoc(int pages = 1) {
    Document doc = docWith({}, 210, 297);
    doc.title = QStringLiteral("Проба");
    doc.pages.clear();
    for (int p = 0; p < pages; ++p) {
        Page page;
        float y = 10;
        for (const char *t : kTexts) {
            Primitive prim = text(doc, QString::fromUtf8(t) + (p ? QStringLiteral(" %1").arg(p) : QString()), 20, y, 120);
            y += 10;
            page.prims.push_back(prim);
        }
        page.prims[2].align = Align::Justify; // not the paragraph's last line: stretched to 120 mm
        page.prims[3].align = Align::Center;
        page.prims[4].align = Align::Right;
        page.prims[5].clip = true;
        page.prims[5].w = 200; // wider than the text: the cut changes nothing visible
        Primitive line = shape(PrimKind::Line, 20, 80, 100, 0);
        line.setPenColor(qRgb(200, 0, 0));
        page.prims.push_back(line);
        page.prims.push_back(shape(PrimKind::Rect, 20, 90, 50, 20));
        page.prims.push_back(shape(PrimKind::Placeholder, 80, 90, 20, 20));
        doc.pages.push_back(std::move(page));
    }
    Picture raster;
    raster.image = QImage(8, 4, QImage::Format_ARGB32);
    raster.image.fill(qRgba(0, 0, 255, 128)); // alpha: set onto white, no transparency in the file
    Picture svg;
    svg.svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50'><rect width='50' height='50' fill='green'/></svg>";
    Picture chart; // as the charts record themselves: paths and a label
    chart.vector = std::make_shared<QPicture>();
    {
        QPainter p(chart.vector.get());
        p.fillRect(QRectF(0, 0, 40, 30), Qt::red);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        p.drawText(QPointF(45, 20), QString::fromUtf8("Легенда"));
    }
    Primitive a = shape(PrimKind::Picture, 20, 120, 40, 20);
    a.ref = doc.addPicture(raster);
    Primitive b = shape(PrimKind::Picture, 70, 120, 80, 40);
    b.ref = doc.addPicture(svg);
    Primitive c = shape(PrimKind::Picture, 20, 170, 80, 30);
    c.ref = doc.addPicture(chart);
    doc.pages[0].prims.push_back(a);
    doc.pages[0].prims.push_back(b);
    doc.pages[0].prims.push_back(c);
    return doc;
}

QString write(const Document &doc, const QString &path, out::pdf::Options o, const out::PageProgress &progress = {}) {
    out::writePdf(doc, path, o, progress);
    return path;
}

class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override { pr::settings::Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), QTimeZone(7200))); }
    void TearDown() override { pr::settings::Clock::setFixed(QDateTime()); }
    QTemporaryDir dir;
};

} // namespace

// What qpdf reads back: a sound file with a cross-reference table, every font
// embedded with its ToUnicode map, and the PDF/A marks exactly when asked.
TEST_F(PdfWriter, StructureReadsBackInAChecker) {
    for (bool pdfA : {false, true}) {
        SCOPED_TRACE(pdfA ? "PDF/A-1b" : "PDF 1.4");
        const QString path = write(textDoc(), dir.filePath(pdfA ? "a.pdf" : "p.pdf"), {pdfA, 6, 0});
        const Tool check = run("qpdf", {"--check", path});
        EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
        EXPECT_TRUE(check.out.contains("No syntax or stream encoding errors")) << check.out.toStdString();
        const QByteArray file = bytes(path);
        EXPECT_TRUE(file.startsWith("%PDF-1.4\n%"));
        EXPECT_TRUE(file.contains("\nxref\n0 ")) << "a classic cross-reference table";

        const Tool json = run("qpdf", {"--json", "--json-key=qpdf", "--decode-level=none", path});
        ASSERT_EQ(json.code, 0) << json.err.toStdString();
        const QJsonArray qpdf = QJsonDocument::fromJson(json.out).object().value("qpdf").toArray();
        ASSERT_EQ(qpdf.size(), 2);
        EXPECT_EQ(qpdf[0].toObject().value("pdfversion").toString(), "1.4");
        const QJsonObject objects = qpdf[1].toObject();
        ASSERT_FALSE(objects.isEmpty());
        QJsonObject catalog;
        int descriptors = 0, embedded = 0, type0 = 0, withToUnicode = 0;
        for (const QJsonValue &v : objects) {
            const QJsonObject entry = v.toObject();
            const QJsonObject o = entry.contains("stream") ? entry.value("stream").toObject().value("dict").toObject()
                                                          : entry.value("value").toObject();
            const QString type = o.value("/Type").toString();
            if (type == "/Catalog") catalog = o;
            if (type == "/FontDescriptor") {
                ++descriptors;
                embedded += o.contains("/FontFile2");
                EXPECT_EQ(o.contains("/CIDSet"), pdfA);
            }
            if (o.value("/Subtype").toString() == "/Type0") {
                ++type0;
                withToUnicode += o.contains("/ToUnicode");
            }
        }
        EXPECT_GT(descriptors, 0);
        EXPECT_EQ(embedded, descriptors) << "every font embedded";
        EXPECT_EQ(withToUnicode, type0);
        EXPECT_EQ(catalog.contains("/Metadata"), pdfA);
        EXPECT_EQ(catalog.contains("/OutputIntents"), pdfA);
        EXPECT_EQ(file.contains("<pdfaid:part>1</pdfaid:part>"), pdfA);
        EXPECT_EQ(file.contains("/S/GTS_PDFA1"), pdfA);
        EXPECT_FALSE(file.contains("/SMask")) << "no transparency";
        EXPECT_TRUE(file.contains("/ID[<"));

        const Tool images = run("pdfimages", {"-list", path});
        EXPECT_EQ(images.out.split('\n').size() - 3, 1) << "the raster picture only: SVG and chart stay vector";
    }
}

// Every text reads back exactly as it was printed: no ligature, no private-use
// character, the combining accent after its letter.
TEST_F(PdfWriter, TextReadsBackAsPrinted) {
    const QString path = write(textDoc(), dir.filePath("t.pdf"), {false, 6, 1});
    const Tool extracted = run("pdftotext", {"-raw", path, "-"});
    ASSERT_EQ(extracted.code, 0);
    const QString got = QString::fromUtf8(extracted.out);
    for (const char *t : kTexts) EXPECT_TRUE(got.contains(QString::fromUtf8(t))) << t << "\n" << got.toStdString();
    EXPECT_TRUE(got.contains(QString::fromUtf8("Легенда"))) << "a vector picture's text is text";
    for (QChar c : got) {
        EXPECT_FALSE(c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06) << "ligature U+" << std::hex << int(c.unicode());
        EXPECT_FALSE(c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF) << "private use U+" << std::hex << int(c.unicode());
    }
    // The justified line fills its box: its last word ends at the right edge.
    const Tool bbox = run("pdftotext", {"-bbox", path, "-"});
    const QString html = QString::fromUtf8(bbox.out);
    const QRegularExpression last(R"re(xMax="([\d.]+)"[^>]*>изпълнение<)re");
    const auto m = last.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble() * 25.4 / 72, 140.0, 0.05);
}

// Pages are compressed on several threads; the file does not depend on how
// many, and progress is told each page once, in order.
TEST_F(PdfWriter, SameBytesOnOneAndManyThreads) {
    const Document doc = textDoc(40);
    QByteArray first;
    for (int threads : {1, 2, 7, 0}) {
        std::vector<int> told;
        const QString path = write(doc, dir.filePath(QStringLiteral("t%1.pdf").arg(threads)), {false, 6, threads},
                                   [&](int page, int count) {
                                       EXPECT_EQ(count, 40);
                                       told.push_back(page);
                                       return true;
                                   });
        std::vector<int> expected(40);
        for (int i = 0; i < 40; ++i) expected[size_t(i)] = i + 1;
        EXPECT_EQ(told, expected) << threads << " threads";
        const QByteArray b = bytes(path);
        ASSERT_FALSE(b.isEmpty());
        if (first.isEmpty()) first = b;
        else EXPECT_TRUE(b == first) << threads << " threads gave other bytes";
    }
    // A cancel stops the write on any page and leaves no file.
    for (int threads : {1, 4}) {
        const QString path = dir.filePath(QStringLiteral("cancel%1.pdf").arg(threads));
        EXPECT_THROW(write(doc, path, {false, 6, threads}, [](int page, int) { return page < 7; }), pr::CancelledError);
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("part").size(), 0);
}

// By default a short print starts no thread in the caller's process, and a
// long one no more than a small pool, whatever the number of cores.
TEST_F(PdfWriter, ThreadsOnlyForLongPrintsAndFewOfThem) {
    const auto threadsNow = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    for (const auto &[pages, most] : {std::pair{3, 0}, std::pair{15, 0}, std::pair{60, 4}}) {
        const Document doc = textDoc(pages);
        const qsizetype before = threadsNow();
        qsizetype seen = before;
        out::pdf::write(doc, {false, 6, 0}, [&](const char *, size_t) { seen = std::max(seen, threadsNow()); },
                        [&](int, int) {
                            seen = std::max(seen, threadsNow());
                            return true;
                        });
        EXPECT_LE(seen - before, most) << pages << " pages";
        if (most > 0 && std::thread::hardware_concurrency() > 1) EXPECT_GT(seen, before) << pages << " pages: a pool";
        EXPECT_EQ(threadsNow(), before) << "the pool is gone when the write returns";
    }
}

// A font program that is cut short or wrong is refused with its name and why,
// before anything of it reaches a file.
TEST_F(PdfWriter, DamagedFontIsRefusedWithItsName) {
    const QByteArray good = metricsFor(FontSpec{"Arial", 10}).face->data();
    ASSERT_GT(good.size(), 10000);
    EXPECT_NO_THROW(FontFace::fromData(good, "good"));
    QByteArray badMagic = good;
    const qsizetype head = badMagic.indexOf("head"); // the table directory entry: tag, checksum, offset, length
    ASSERT_GT(head, 0);
    const uint32_t headAt = (uint8_t(good[head + 8]) << 24) | (uint8_t(good[head + 9]) << 16) |
                            (uint8_t(good[head + 10]) << 8) | uint8_t(good[head + 11]);
    badMagic[headAt + 12] = 0;
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in half", good.left(good.size() / 2)},
        {"cut at the end", good.left(good.size() - 4096)},
        {"wrong header", badMagic},
        {"not a font", QByteArray(4096, 'x')},
        {"no tables", QByteArray("\0\1\0\0\0\0\0\0\0\0\0\0", 12)},
    };
    for (const auto &c : cases) {
        try {
            FontFace::fromData(c.data, "Liberation Sans");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const pr::EngineError &e) {
            EXPECT_TRUE(e.message().startsWith("The font file \"Liberation Sans\" is damaged: ")) << c.name << ": "
                                                                                             << e.message().toStdString();
        }
    }
}

// Printing the same report again reuses what the first print loaded: font
// programs, shaped texts and subsets stay as many however often it prints.
TEST_F(PdfWriter, CachesDoNotGrowWithPrints) {
    write(textDoc(3), dir.filePath("c.pdf"), {false, 6, 0});
    const out::pdf::CacheStats once = out::pdf::cacheStats();
    for (int i = 0; i < 5; ++i) write(textDoc(3), dir.filePath("c.pdf"), {false, 6, 0});
    const out::pdf::CacheStats later = out::pdf::cacheStats();
    EXPECT_EQ(later.faces, once.faces);
    EXPECT_EQ(later.subsets, once.subsets);
    EXPECT_EQ(later.shapedTexts, once.shapedTexts);
    EXPECT_GT(once.subsets, 0u);
}

// The compression level is honoured: stored streams at 0, smaller at 9.
TEST_F(PdfWriter, CompressionLevelIsHonoured) {
    const Document doc = textDoc(5);
    const qint64 stored = bytes(write(doc, dir.filePath("l0.pdf"), {false, 0, 0})).size();
    const qint64 fast = bytes(write(doc, dir.filePath("l1.pdf"), {false, 1, 0})).size();
    const qint64 best = bytes(write(doc, dir.filePath("l9.pdf"), {false, 9, 0})).size();
    EXPECT_GT(stored, fast);
    EXPECT_GE(fast, best);
    EXPECT_EQ(run("qpdf", {"--check", dir.filePath("l0.pdf")}).code, 0);
    EXPECT_TRUE(bytes(dir.filePath("l0.pdf")).contains("]TJ")) << "content readable as written";
}
