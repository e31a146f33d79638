// End to end: a laid-out report written as PDF, read back with pdftotext -bbox.
#include "report_fixture.h"
#include <QTemporaryDir>
#include "../system/pdf_words.h"
#include "platform/report/engine.h"
#include "platform/output/output.h"

using namespace rtest;

// Cyrillic data texts land where the template puts them: the word's left
// edge at Left (left-justified) or its right edge at Left + Width
// (right-justified), the top of its line at Top, within 0.5 mm.
TEST(PdfPositions, CyrillicTextAtTheTemplatePosition) {
    QTemporaryDir dir;
    Rig run;
    auto t = table("T", {"NAME", "CITY"}, {{QString::fromUtf8("Иванов"), QString::fromUtf8("София")}});
    run.connect("Conn", t.get());
    auto doc = run.layout(R"(
template T
  paper code=256 width=210 height=110 orientation=portrait
  dataview V connection=Conn
    field NAME
    field CITY
  page Page1
    datatext Name left=40.23 top=32.0 width=66.5 view=V expr="NAME" size=12
    region Body left=20 top=60 width=170 height=40
      band B height=10 data=V
        datatext City left=30 top=5 width=60 align=right expr="CITY" size=9 bold=yes
)");
    const QString pdf = dir.filePath("out.pdf");
    pr::report::output::writePdf(*doc, pdf, false);
    const auto words = pdfWords(pdf);
    const PdfWord *name = findWord(words, QString::fromUtf8("Иванов"));
    ASSERT_TRUE(name) << "Cyrillic text extractable";
    EXPECT_NEAR(name->xMinMm, 40.23, 0.5);
    EXPECT_NEAR(name->yMinMm, 32.0, 0.5);
    const TextMetrics &m12 = metricsFor(FontSpec{"Arial", 12, false, false, 0xff000000});
    EXPECT_NEAR(name->yMaxMm - name->yMinMm, m12.ascentMm + m12.descentMm, 0.3) << "set at 12 pt";
    const PdfWord *city = findWord(words, QString::fromUtf8("София"));
    ASSERT_TRUE(city);
    EXPECT_NEAR(city->xMaxMm, 20 + 30 + 60, 0.5);
    EXPECT_NEAR(city->yMinMm, 60 + 5, 0.5);
}

// The same through a project sent to a file: nothing is clipped for PDF even
// where the page asks for the printer's margins.
TEST(PdfPositions, ProjectToFileDrawsTheWholeSheet) {
    QTemporaryDir dir;
    EngineSystem engine;
    engine.defaultDestination = Destination::File;
    engine.showStatus = false;
    engine.outputFile = dir.filePath("project.pdf");
    ReportProject p("rav_T", &engine, "T");
    p.setTemplateSource(R"(
template T
  paper code=256 width=210 height=110 orientation=portrait
  page Page1 clipmargins=yes
    datatext Edge left=1 top=1 expr="'Ъгъл'"
)", "t.tpl");
    p.execute();
    const auto words = pdfWords(engine.outputFile);
    const PdfWord *w = findWord(words, QString::fromUtf8("Ъгъл"));
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->xMinMm, 1, 0.5);
    EXPECT_NEAR(w->yMinMm, 1, 0.5);
}
