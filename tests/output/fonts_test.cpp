// Font substitution and metrics.
#include <gtest/gtest.h>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <QPainter>
#include <QSvgGenerator>
#include <QBuffer>
#include <thread>
#include "platform/display/document.h"
#include "platform/text/fontmap.h"
#include "platform/text/shaping.h"

using namespace pr::report;

TEST(Fonts, TemplateFamiliesMapToInstalledCyrillicFamilies) {
    const struct { const char *family, *expected; } cases[] = {
        {"Arial", "Liberation Sans"},
        {"MS Sans Serif", "DejaVu Sans Condensed"},
        {"MS Serif", "Liberation Serif"},
        {"arial", "Liberation Sans"},
        {"DejaVu Serif", "DejaVu Serif"}, // unknown families pass through
    };
    for (const auto &c : cases) {
        FontSpec spec{c.family, 10, true, true};
        const QFont f = qfont(spec);
        EXPECT_EQ(f.family(), c.expected) << c.family;
        // The family must really be installed, or layout measures a fallback.
        EXPECT_EQ(QFontInfo(f).family(), c.expected) << c.family;
        EXPECT_TRUE(f.bold());
        EXPECT_TRUE(f.italic());
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 10);
        EXPECT_EQ(f.hintingPreference(), QFont::PreferNoHinting);
        EXPECT_TRUE(f.kerning());
    }
}

TEST(Fonts, MetricsAreInMillimetresAndScaleWithTheSize) {
    const TextMetrics &m10 = metricsFor({"Arial", 10});
    const TextMetrics &m20 = metricsFor({"Arial", 20});
    // Liberation Sans: ascent 0.905 em, descent 0.212 em; 10 pt = 3.528 mm.
    EXPECT_NEAR(m10.ascentMm, 0.905 * 3.528, 0.05);
    EXPECT_NEAR(m10.descentMm, 0.212 * 3.528, 0.05);
    EXPECT_GE(m10.lineHeightMm, m10.ascentMm + m10.descentMm - 1e-9);
    const QString text = QString::fromUtf8("Регистрационна карта No 1234");
    const double w10 = m10.widthMm(text), w20 = m20.widthMm(text);
    EXPECT_GT(w10, 30);
    EXPECT_LT(w10, 70);
    EXPECT_NEAR(w20 / w10, 2.0, 0.01);
    // Cached and measured widths agree.
    EXPECT_DOUBLE_EQ(m10.widthMm(text), w10);
    EXPECT_NEAR(m10.widthMm("ab") + m10.widthMm("cd"), m10.widthMm("abcd"), 0.05);
    EXPECT_EQ(m10.widthMm(QString()), 0);
    // Bold is wider; the same face in another colour shares the metrics.
    EXPECT_GT(metricsFor({"Arial", 10, true}).widthMm(text), w10);
    EXPECT_EQ(&metricsFor({"Arial", 10, false, false, 0xff0000ff}), &m10);
}

// Metrics and faces are taken from the installed files without asking Qt;
// they must be exactly what Qt would have given, since Qt draws the preview and
// the printer's pages: every template family, in each style.
const char *const kTemplateFamilies[] = {"Arial", "MS Sans Serif", "MS Serif"};

// A table of a font program, by its table directory.
QByteArray sfntTable(const QByteArray &program, const char *tag) {
    const auto be = [&](qsizetype at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(program[at + i]);
        return v;
    };
    for (uint32_t i = 0, n = be(4, 2); i < n; ++i) {
        const qsizetype rec = 12 + 16 * qsizetype(i);
        if (program.mid(rec, 4) == tag) return program.mid(be(rec + 8, 4), be(rec + 12, 4));
    }
    return {};
}

TEST(Fonts, LineMetricsAreQtsAtTheMeasuringResolution) {
    QImage dev(1, 1, QImage::Format_RGB32);
    const int dpm = int(1200 / 0.0254 + 0.5);
    dev.setDotsPerMeterX(dpm);
    dev.setDotsPerMeterY(dpm);
    const double perDot = 25.4 / 1200;
    // The templates' sizes, and some that round to a whole pixel differently
    // (5.25 pt is 87.5 pixels at 1200 dpi).
    const float sizes[] = {1, 5, 5.25f, 6, 7, 7.5f, 8, 8.5f, 9, 9.75f, 10, 10.5f, 11, 12, 13.3f, 14, 16, 18, 21, 26, 30, 72, 500};
    for (const char *family : kTemplateFamilies)
        for (int style = 0; style < 4; ++style)
            for (const float size : sizes) {
                const FontSpec spec{family, size, (style & 1) != 0, (style & 2) != 0};
                const TextMetrics &m = metricsFor(spec);
                const QFontMetricsF fm(qfont(spec), &dev);
                const std::string what = std::string(family) + " style " + std::to_string(style) + " at " +
                                         std::to_string(size);
                EXPECT_NEAR(m.ascentMm, fm.ascent() * perDot, 1e-9) << what;
                EXPECT_NEAR(m.descentMm, fm.descent() * perDot, 1e-9) << what;
                EXPECT_NEAR(m.lineHeightMm, fm.lineSpacing() * perDot, 1e-9) << what;
            }
}

// With two releases of a family installed, Qt keeps for each style the file it
// listed last, which need not be fontconfig's best match: the face must be the
// very program Qt resolves, read from its file.
TEST(Fonts, FacesAreTheProgramsQtResolves) {
    for (const char *family : kTemplateFamilies)
        for (int style = 0; style < 4; ++style) {
            const QFont font = qfont({family, 10, (style & 1) != 0, (style & 2) != 0});
            const std::string what = std::string(family) + " style " + std::to_string(style);
            EXPECT_FALSE(faceFile(font).isEmpty()) << what << ": resolved by Qt, not read from its file";
            const FontFace &face = *faceFor(font);
            QFont unstretched = font;
            unstretched.setStretch(QFont::AnyStretch);
            const QRawFont raw = QRawFont::fromFont(unstretched);
            ASSERT_TRUE(raw.isValid()) << what;
            for (const char *tag : {"head", "glyf", "name", "OS/2"}) {
                QByteArray ours = sfntTable(face.data(), tag), qts = raw.fontTable(tag);
                EXPECT_FALSE(ours.isEmpty()) << what << " table " << tag;
                // The program's checksum (in its header) is its own, whichever file it came from.
                if (qstrcmp(tag, "head") == 0 && ours.size() >= 12 && qts.size() >= 12) {
                    ours.replace(8, 4, "\0\0\0\0", 4);
                    qts.replace(8, 4, "\0\0\0\0", 4);
                }
                EXPECT_TRUE(ours == qts) << what << " table " << tag << " from " << faceFile(font).toStdString();
            }
        }
}

// A family fontconfig does not hold is left to Qt, which stands another in.
TEST(Fonts, AFamilyNotInstalledIsResolvedByQt) {
    const QFont font(QStringLiteral("No Such Family Printara"));
    EXPECT_TRUE(faceFile(font).isEmpty());
    EXPECT_GT(faceFor(font)->glyphCount(), 0);
    const QString standIn = installedFamily(font.family());
    EXPECT_FALSE(standIn.isEmpty());
    EXPECT_NE(standIn, font.family());
    EXPECT_EQ(installedFamily(QStringLiteral("liberation sans")), QStringLiteral("liberation sans"));
}

// The PDF writer's threads ask for metrics while the thread that lays out
// (or pumps a preview's events) may add fonts never used before.
TEST(Fonts, MetricsAreSafeToAskForFromManyThreads) {
    constexpr int kThreads = 6, kSizes = 40;
    std::vector<std::vector<const TextMetrics *>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kSizes; ++k) // the same new sizes in every thread, in another order
                got[size_t(t)].push_back(&metricsFor({"Arial", 31.0f + float((k * 7 + t * 13) % kSizes) / 8}));
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kSizes; ++k) {
            const float size = 31.0f + float((k * 7 + t * 13) % kSizes) / 8;
            const TextMetrics *m = got[size_t(t)][size_t(k)];
            ASSERT_EQ(m, &metricsFor({"Arial", size})) << t << ' ' << k; // one entry per face and size
            EXPECT_NEAR(m->font.pointSizeF(), size, 1e-6);
        }
}

// The font check asks the face itself which characters it has glyphs for.
TEST(Fonts, AFaceCoversTheCharactersOfItsCharacterMapOnly) {
    const auto face = metricsFor({"Arial", 10}).face;
    for (char32_t c : {U'A', U'ж', U'№', U'Ѝ'}) EXPECT_TRUE(face->covers(c)) << uint32_t(c);
    // Chinese, a private-use point and a character beyond 16 bits.
    for (char32_t c : {U'\u4e2d', U'\ue000', U'\U0001F600'}) EXPECT_FALSE(face->covers(c)) << uint32_t(c);
}
