// A host's caption of any length costs the page what it shows: a line far
// longer than the sheet keeps the characters that can show, placed where the
// whole line would have put them.
#include <gtest/gtest.h>

#include "../report/report_fixture.h"
#include "platform/text/shaping.h"

namespace {

using namespace rtest;

TEST(LongTexts, ALineKeepsWhatCanShowWhereTheWholeLineHadIt) {
    // Numbers tell where in the line a kept piece comes from.
    QString line;
    for (int i = 0; line.size() < 20000; ++i)
        line += QString::number(i) + u';';
    const struct {
        const char *align;
        bool truncate;
    } cases[] = {{"left", true}, {"left", false}, {"right", true}, {"right", false}, {"center", true}, {"center", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.align) + (c.truncate ? " cut" : " spilling"));
        Rig run;
        run.params["p"] = line;
        auto doc = run.layout(QStringLiteral(R"(
template T
  page Page1
    datatext D left=60 top=10 width=40 expr="Param.p" align=%1 truncate=%2
)").arg(c.align, c.truncate ? "yes" : "no"));
        const auto shown = texts(*doc, 0);
        ASSERT_EQ(shown.size(), 1u);
        const QString kept = shown[0].text;
        EXPECT_LT(kept.size(), 1000) << "the whole line was kept";
        const double keptW = metricsFor(doc->fonts[shown[0].p->font]).widthMm(kept);
        // What must show: the box when it cuts, else the sheet's width from the box
        // in the direction the line runs.
        const double needed = c.truncate ? 40 : (QByteArray(c.align) == "right" ? 100 : doc->pageWidthMm - 60);
        const int at = int(line.indexOf(kept));
        if (QByteArray(c.align) == "left") {
            EXPECT_TRUE(line.startsWith(kept));
            EXPECT_GE(keptW, needed);
        } else if (QByteArray(c.align) == "right") {
            EXPECT_TRUE(line.endsWith(kept));
            EXPECT_GE(keptW, needed);
        } else {
            const TextMetrics &m = metricsFor(doc->fonts[shown[0].p->font]);
            EXPECT_NEAR(m.widthMm(line.left(at)) + keptW / 2, m.widthMm(line) / 2, 1.5); // the same middle, within a character
            EXPECT_GE(keptW, c.truncate ? 40 : doc->pageWidthMm);
        }
    }
}

} // namespace

namespace {

// Shaped texts are kept for speed, but within a bound of memory: a day of
// prints with dates, numbers and captions that never come again, or one huge
// caption, does not pile up.
TEST(LongTexts, ShapedTextsKeptStayWithinABound) {
    using namespace pr::report;
    auto face = faceFor(metricsFor(FontSpec{"Arial", 10}).font);
    face->forgetShapedTexts();
    size_t most = 0;
    for (int i = 0; i < 20000; ++i) {
        face->shape(QStringLiteral("Регистрационен индекс 94-00-%1 от 14.03.2026").arg(i));
        most = std::max(most, face->cachedRuns());
    }
    EXPECT_LT(most, 10000u);
    EXPECT_GT(most, 1000u); // still kept
    face->forgetShapedTexts();
    face->shape(QString(1 << 20, u'ж'));
    EXPECT_EQ(face->cachedRuns(), 0u) << "a megabyte-long text was kept";
}

} // namespace
