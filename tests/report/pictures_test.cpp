// Pictures: bitmaps from files, pictures from graphic fields, the placeholder.
#include "report_fixture.h"
#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include "platform/output/output.h"

using namespace rtest;

namespace {

const char *kBitmapTemplate = R"(
template T
  page Page1
    params pMyReportImage
    bitmap MyBitmap left=10 top=20 width=27.9 height=25.4 filelink=pMyReportImage
)";

QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// No file name, or a name of no readable file: a grey crossed outline of the box.
TEST(Pictures, MissingBitmapPrintsTheGreyPlaceholder) {
    for (const QString &file : {QString(), QStringLiteral("/nonexistent/logo.bmp")}) {
        Rig run;
        if (!file.isEmpty()) run.params["pmyreportimage"] = file;
        auto doc = run.layout(kBitmapTemplate);
        ASSERT_EQ(doc->pages[0].prims.size(), 1u);
        const Primitive &p = doc->pages[0].prims[0];
        EXPECT_EQ(p.kind, PrimKind::Placeholder);
        EXPECT_FLOAT_EQ(p.x, 10);
        EXPECT_FLOAT_EQ(p.y, 20);
        EXPECT_FLOAT_EQ(p.w, 27.9f);
        EXPECT_FLOAT_EQ(p.h, 25.4f);

        // What it looks like: grey 128 on the diagonal, the inside otherwise white.
        const double k = 10; // px per mm
        QImage img(int(doc->pageWidthMm * k), int(doc->pageHeightMm * k), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        pr::report::output::renderPage(*doc, 0, painter, k);
        painter.end();
        const QPointF c((10 + 27.9 / 2) * k, (20 + 25.4 / 2) * k);
        bool grey = false;
        for (int dx = -2; dx <= 2; ++dx) grey |= img.pixel(int(c.x()) + dx, int(c.y())) == qRgb(128, 128, 128);
        EXPECT_TRUE(grey) << "the diagonals cross in the middle";
        EXPECT_EQ(img.pixel(int(c.x()), int((20 + 3) * k)), qRgb(255, 255, 255));
    }
}

// A bitmap file is stretched to the box whatever its own proportions.
TEST(Pictures, BitmapIsStretchedToTheBox) {
    QTemporaryDir dir;
    const QString file = dir.filePath("logo.bmp");
    QImage img(40, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(file, "BMP"));
    Rig run;
    run.params["pmyreportimage"] = file;
    auto doc = run.layout(kBitmapTemplate);
    ASSERT_EQ(doc->pages[0].prims.size(), 1u);
    const Primitive &p = doc->pages[0].prims[0];
    ASSERT_EQ(p.kind, PrimKind::Picture);
    EXPECT_FLOAT_EQ(p.w, 27.9f);
    EXPECT_FLOAT_EQ(p.h, 25.4f);
    ASSERT_LT(p.ref, doc->pictures.size());
    EXPECT_EQ(doc->pictures[p.ref].image.size(), QSize(40, 10));
}

// A graphic field keeps the element's width and takes its height from the
// picture; a null field prints nothing; SVG stays vector. The rows come from
// a custom connection, asked once per run.
TEST(Pictures, GraphicFieldKeepsWidthAndAspect) {
    Rig run;
    auto conn = std::make_unique<CustomConnection>(
        "chart_cc", std::vector<DataConnection::FieldInfo>{{"Title", FieldType::Text, 20}, {"Pic", FieldType::Graphic, 0}});
    int asked = 0;
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 25"><rect width="100" height="25"/></svg>)";
    conn->onGetRows = [&] {
        ++asked;
        return std::vector<std::vector<QVariant>>{
            {"raster", png(200, 100)}, {"none", QVariant()}, {"vector", svg}, {"junk", QByteArray("not a picture")}};
    };
    run.add(std::move(conn));
    const char *tpl = R"(
template T
  dataview CC connection=chart_cc
    field Title
    field Pic type=graphic
  page Page1
    region Body left=5 top=10 width=200 height=250
      band Charts height=30 data=CC
        datatext N left=0 top=0 expr="Title"
        metafile Chart left=2 top=5 width=120 height=20 view=CC field=Pic
)";
    auto doc = run.layout(tpl);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"raster", "none", "vector", "junk"}));
    std::vector<const Primitive *> pics;
    for (const Primitive &p : doc->pages[0].prims)
        if (p.kind == PrimKind::Picture) pics.push_back(&p);
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_FLOAT_EQ(pics[0]->x, 7);
    EXPECT_FLOAT_EQ(pics[0]->y, 15);
    EXPECT_FLOAT_EQ(pics[0]->w, 120);
    EXPECT_FLOAT_EQ(pics[0]->h, 60);
    EXPECT_FLOAT_EQ(pics[1]->y, 10 + 60 + 5);
    EXPECT_FLOAT_EQ(pics[1]->h, 30);
    EXPECT_FALSE(doc->pictures[pics[1]->ref].svg.isEmpty());
    // Pictures do not grow their band.
    EXPECT_FLOAT_EQ(findText(*doc, 0, "vector")->y, 70);
    run.again();
    EXPECT_EQ(asked, 2);
}
