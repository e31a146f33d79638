// What the replay draws: text placement, shapes, placeholder, pictures.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include "render_helpers.h"

using namespace pr::report;
using namespace testutil;

namespace {
constexpr double kPx = 20; // pixels per mm
const QString kWord = QString::fromUtf8("НИКОЛОВ");   // capitals: ink from baseline up, no side overhang
}

TEST(Render, TextAlignmentPlacesInkWithinTheBox) {
    const FontSpec font{"Arial", 12};
    const double natural = metricsFor(font).widthMm(kWord);
    const double x = 20, w = 60;
    const struct { Align align; double left; } cases[] = {
        {Align::Left, x},
        {Align::Center, x + (w - natural) / 2},
        {Align::Right, x + w - natural},
    };
    for (const auto &c : cases) {
        Document doc = docWith({});
        doc.pages[0].prims.push_back(text(doc, kWord, float(x), 10, float(w), c.align, font));
        const auto ink = inkMm(render(doc, kPx), kPx);
        ASSERT_TRUE(ink) << int(c.align);
        // Side bearings of capitals are small: ink starts and ends within 0.4 mm of the advance box.
        EXPECT_NEAR(ink->left(), c.left, 0.4) << int(c.align);
        EXPECT_NEAR(ink->right(), c.left + natural, 0.4) << int(c.align);
        // The baseline lies at y + ascent: capitals stand on it.
        EXPECT_NEAR(ink->bottom(), 10 + metricsFor(font).ascentMm, 0.15) << int(c.align);
    }
}

TEST(Render, JustifyFillsTheWidthExceptOnTheLastLine) {
    const QString line = QString::fromUtf8("АБ ВГ ДЕ ЖЗ");
    const double x = 10, w = 80;
    for (bool last : {false, true}) {
        Document doc = docWith({});
        Primitive p = text(doc, line, float(x), 10, float(w), Align::Justify);
        p.lastLine = last;
        doc.pages[0].prims.push_back(p);
        const auto ink = inkMm(render(doc, kPx), kPx);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->left(), x, 0.4);
        const double natural = metricsFor({"Arial", 12}).widthMm(line);
        EXPECT_NEAR(ink->right(), last ? x + natural : x + w, 0.4) << "lastLine " << last;
    }
}

TEST(Render, ClipCutsTextAtTheBoxWidth) {
    const QString longText = QString::fromUtf8("ДЪЛЪГ ТЕКСТ ИЗВЪН ПОЛЕТО ДЪЛЪГ ТЕКСТ");
    for (bool clip : {true, false}) {
        Document doc = docWith({});
        Primitive p = text(doc, longText, 10, 10, 20);
        p.clip = clip;
        doc.pages[0].prims.push_back(p);
        const auto ink = inkMm(render(doc, kPx), kPx);
        ASSERT_TRUE(ink);
        if (clip) {
            EXPECT_LE(ink->right(), 30 + 1 / kPx);
        } else {
            EXPECT_GT(ink->right(), 40); // single-line text runs past its box
        }
    }
}

TEST(Render, LinesAndBoxes) {
    // A box is filled white over what was drawn before and has a thin black border.
    Document doc = docWith({shape(PrimKind::Line, 10, 30, 80, 0),     // horizontal line under the box
                            shape(PrimKind::Rect, 20, 20, 40, 20),
                            shape(PrimKind::Line, 70, 10, 0, 40)});   // vertical line after it
    const QImage img = render(doc, 10);
    const auto px = [&](double xmm, double ymm) { return qGray(img.pixel(int(xmm * 10), int(ymm * 10))); };
    EXPECT_LT(px(15, 30), 100);  // line left of the box
    EXPECT_GT(px(40, 30), 250);  // covered by the white fill
    EXPECT_LT(px(20, 30), 100);  // box border
    EXPECT_LT(px(70, 45), 100);  // the line drawn after stays
    // Thinnest line: one device pixel.
    int dark = 0;
    for (int y = 250; y < 350; ++y)
        dark += qGray(img.pixel(150, y)) < 100;
    EXPECT_EQ(dark, 1);
}

TEST(Render, PlaceholderIsAGreyCrossedOutline) {
    Document doc = docWith({shape(PrimKind::Placeholder, 10, 10, 60, 30)});
    const QString png = QDir::temp().filePath("pr_placeholder_test.png");
    pr::report::output::writePng(doc, 0, png, 254); // 10 px per mm
    QImage img(png);
    QFile::remove(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 1000);
    EXPECT_EQ(img.height(), 600);
    const QRgb grey = qRgb(128, 128, 128);
    // Near every point of both diagonals and of the outline lies a pure grey pixel.
    const auto greyNear = [&](double xmm, double ymm) {
        const int cx = int(xmm * 10), cy = int(ymm * 10);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((img.pixel(cx + dx, cy + dy) & 0xffffff) == (grey & 0xffffff))
                    return true;
        return false;
    };
    for (double t = 0.05; t < 1; t += 0.1) {
        EXPECT_TRUE(greyNear(10 + 60 * t, 10 + 30 * t)) << t;
        EXPECT_TRUE(greyNear(70 - 60 * t, 10 + 30 * t)) << t;
        EXPECT_TRUE(greyNear(10 + 60 * t, 10)) << t;
        EXPECT_TRUE(greyNear(10, 10 + 30 * t)) << t;
    }
    EXPECT_EQ(img.pixel(400, 150) & 0xffffff, 0xffffffu); // off the diagonals: white
    EXPECT_EQ(img.pixel(5, 5) & 0xffffff, 0xffffffu);
}

TEST(Render, PicturesAreStretchedToTheirBox) {
    Document doc = docWith({});
    Picture raster;
    raster.image = QImage(3, 7, QImage::Format_RGB32);
    raster.image.fill(Qt::red);
    Picture svg;
    svg.svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
              "<rect x='0' y='0' width='10' height='10' fill='#0000ff'/></svg>";
    Picture vec;
    vec.vector = std::make_shared<QPicture>();
    {
        QPainter p(vec.vector.get());
        p.fillRect(QRect(100, 100, 50, 50), Qt::green);
    }
    Primitive a = shape(PrimKind::Picture, 5, 5, 30, 10);
    a.ref = doc.addPicture(raster);
    Primitive b = shape(PrimKind::Picture, 40, 5, 20, 40);
    b.ref = doc.addPicture(svg);
    Primitive c = shape(PrimKind::Picture, 65, 5, 30, 20);
    c.ref = doc.addPicture(vec);
    doc.pages[0].prims = {a, b, c};
    const QImage img = render(doc, 10);
    const auto extent = [&](QRgb colour) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == colour)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    EXPECT_EQ(extent(qRgb(255, 0, 0)), QRect(50, 50, 300, 100));
    const QRect blue = extent(qRgb(0, 0, 255));
    EXPECT_NEAR(blue.left(), 400, 1);
    EXPECT_NEAR(blue.right(), 599, 1);
    EXPECT_NEAR(blue.top(), 50, 1);
    EXPECT_NEAR(blue.bottom(), 449, 1);
    const QRect green = extent(qRgb(0, 255, 0));
    EXPECT_NEAR(green.left(), 650, 1);
    EXPECT_NEAR(green.right(), 949, 1);
    EXPECT_NEAR(green.bottom(), 249, 1);
}
