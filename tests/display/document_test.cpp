// The display list's stores: interned texts and fonts, texts that read back
// exactly in every form they are held in, kept glyph runs, picture aspect.
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <stdexcept>
#include <tuple>
#include "platform/display/document.h"

using namespace pr::report;

TEST(Document, InternsStringsAndFonts) {
    Document doc;
    const uint32_t a = doc.internString("Страница");
    const uint32_t b = doc.internString("page");
    EXPECT_NE(a, b);
    EXPECT_EQ(doc.internString(QString::fromUtf8("Страница")), a);
    EXPECT_EQ(doc.strings.size(), 2u);
    // Strings pushed directly are found too.
    doc.strings.push_back("direct");
    EXPECT_EQ(doc.internString("direct"), 2u);

    const uint16_t f1 = doc.internFont({"Arial", 10});
    const uint16_t f2 = doc.internFont({"Arial", 10, false, false, 0xff0000ff});
    EXPECT_NE(f1, f2); // colour is part of the drawn font
    EXPECT_EQ(doc.internFont({"Arial", 10}), f1);
    EXPECT_EQ(doc.fonts.size(), 2u);
}

// Texts are held one byte a character where they can be: each form must read
// back exactly, and equal texts must be found whatever form holds them.
TEST(Document, TextsReadBackExactlyInEveryForm) {
    const QString cases[] = {
        QString(),
        QStringLiteral("plain ASCII 0123"),
        QString::fromUtf8("café ÿ\u00a0"),                  // Latin-1
        QString::fromUtf8("Ѐ Страница џ № „отдел“ — «х» §\u00a0€ ¦"), // the one-byte Cyrillic form's ends
        QString::fromUtf8("Страница ѡ"),                   // U+0461: past the form's letters
        QString::fromUtf8("Иван — „отдел“ é"),             // Cyrillic with Latin-1 beyond the form
        QString::fromUtf8("𝄞 surrogates ж"),
        QString(70000, u'ж'),                               // longer than a chunk
    };
    Document doc;
    std::vector<uint32_t> refs;
    for (const QString &c : cases) refs.push_back(doc.internString(c));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(doc.strings[refs[i]], cases[i]) << i;
        EXPECT_EQ(doc.strings.length(refs[i]), cases[i].size()) << i;
        EXPECT_EQ(doc.internPiece(QStringLiteral("<<") + cases[i] + QStringLiteral(">>"), 2, int(cases[i].size())), refs[i]) << i;
    }
    EXPECT_EQ(doc.strings.size(), std::size(cases));
    const Document copy = doc;
    doc.strings.push_back(QStringLiteral("after the copy"));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(copy.strings.at(refs[i]), cases[i]) << i;
    EXPECT_THROW(copy.strings.at(copy.strings.size()), std::out_of_range);
}

// The glyphs a document keeps are read through views taken while it still
// grows (layout keeps adding): each must stay what was shaped, also in a copy.
TEST(Document, KeptGlyphRunsStayExactAsTheDocumentGrows) {
    Document doc;
    const uint16_t font = doc.internFont({"Arial", 10});
    std::vector<QString> texts;
    for (int i = 0; i < 6000; ++i) texts.push_back(QStringLiteral("Ред %1 Иванов").arg(i));
    texts.push_back(QString(20000, u'ж'));                 // longer than a chunk
    texts.push_back(QString::fromUtf8("и\u0306 ё ffi AV")); // marks: clusters or offsets
    // Kerning: small kerns held by character pair, in Latin-1 and Cyrillic
    // texts, and wide ones as the runs' own.
    for (const char *t : {"r.", "Ly", "a r.y", "y.r,", "ру", "Гр. ру", "AVATAR Tw Yo", "Ф„А“ УА ГА"})
        texts.push_back(QString::fromUtf8(t));
    std::vector<std::tuple<uint16_t, uint32_t, GlyphSpan>> early;
    for (const QString &t : texts) {
        const uint32_t ref = doc.internString(t);
        early.emplace_back(font, ref, doc.glyphs(font, ref));
    }
    EXPECT_EQ(doc.shapedTexts(), texts.size());
    // The same texts in second faces: each keeps its own.
    const uint16_t fonts2[] = {doc.internFont({"Times New Roman", 12}), doc.internFont({"Arial", 10, true})};
    for (const uint16_t f : fonts2)
        for (size_t i = 0; i < texts.size(); i += 97) {
            const uint32_t ref = doc.internString(texts[i]);
            early.emplace_back(f, ref, doc.glyphs(f, ref));
        }
    for (size_t i = texts.size() - 9; i < texts.size(); ++i)
        for (const uint16_t f : fonts2) {
            const uint32_t ref = doc.internString(texts[i]);
            early.emplace_back(f, ref, doc.glyphs(f, ref));
        }
    const Document copy = doc;
    auto same = [](const GlyphSpan &a, const GlyphSpan &b) {
        if (a.size() != b.size() || a.width != b.width || a.textLength != b.textLength || a.simple != b.simple ||
            a.offsets.size() != b.offsets.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a.glyph(i) != b.glyph(i) || a.advance(i) != b.advance(i) || a.cluster(i) != b.cluster(i)) return false;
        return std::equal(a.offsets.begin(), a.offsets.end(), b.offsets.begin());
    };
    for (const auto &[f, ref, view] : early) {
        const auto fresh = metricsFor(doc.fonts[f]).face->shape(doc.strings[ref]);
        ASSERT_TRUE(same(view, *fresh)) << doc.strings[ref].left(40).toStdString();
        ASSERT_TRUE(same(doc.glyphs(f, ref), *fresh));
        ASSERT_TRUE(same(copy.glyphs(f, ref), *fresh));
    }
    EXPECT_EQ(doc.shapedTexts(), early.size()); // found again, not shaped anew
}

TEST(Document, PictureAspectIsHeightOverWidth) {
    Picture raster;
    raster.image = QImage(200, 100, QImage::Format_RGB32);
    EXPECT_DOUBLE_EQ(raster.aspect(), 0.5);

    Picture vec;
    vec.vector = std::make_shared<QPicture>();
    {
        QPainter p(vec.vector.get());
        p.drawRect(QRect(0, 0, 100, 300));
    }
    EXPECT_NEAR(vec.aspect(), 3.0, 0.05);

    Picture svg;
    svg.svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 400 100' width='400' height='100'>"
              "<rect width='400' height='100'/></svg>";
    EXPECT_DOUBLE_EQ(svg.aspect(), 0.25);

    EXPECT_EQ(Picture().aspect(), 0);
}
