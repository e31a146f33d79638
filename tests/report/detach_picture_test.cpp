// Data bands whose view was detached for a run, and recorded vector pictures
// from a graphic field.
#include "report_fixture.h"
#include <QPainter>
#include <QPicture>
#include "platform/output/output.h"

using namespace rtest;

namespace {

std::unique_ptr<CustomConnection> counted(const char *name, int *asked, std::vector<std::vector<QVariant>> rows) {
    auto c = std::make_unique<CustomConnection>(name, std::vector<DataConnection::FieldInfo>{{"K", FieldType::Integer, 0}, {"T", FieldType::Text, 20}});
    c->onGetRows = [asked, rows] {
        ++*asked;
        return rows;
    };
    return c;
}

} // namespace

// A detached data band prints nothing of its group, and a view that only
// detached bands read is not opened at all; the other bands print as before.
TEST(DetachedBands, PrintNothingAndTheirOnlyViewIsNotRead) {
    Rig run;
    int masterAsked = 0, detailAsked = 0, tailAsked = 0;
    run.add(counted("m_cc", &masterAsked, {{1, "doc1"}, {2, "doc2"}}));
    run.add(counted("d_cc", &detailAsked, {{1, "res1"}, {2, "res2"}}));
    run.add(counted("t_cc", &tailAsked, {{0, "chart"}}));
    const char *tpl = R"(
template T
  dataview M connection=m_cc
    field K type=integer
    field T
  dataview D connection=d_cc
    field K type=integer
    field T
  dataview C connection=t_cc
    field T
  page Page1
    region R left=10 top=10 width=190 height=270
      band Master height=10 data=M
        datatext A left=0 top=0 expr="T"
      band Detail height=10 data=D controller=Master role=detail masterkey=K detailkey=K
        datatext B left=0 top=0 expr="T"
      band Tail height=10 data=C
        datatext C1 left=0 top=0 expr="T"
)";
    auto doc = run.layout(tpl);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"doc1", "res1", "doc2", "res2", "chart"}));
    ASSERT_TRUE(run.tpl->findBand("page1", "DETAIL"));
    EXPECT_EQ(run.tpl->findBand("Page2", "Detail"), nullptr);
    run.tpl->findBand("Page1", "Detail")->viewDetached = true;
    run.tpl->findBand("Page1", "Tail")->viewDetached = true;
    detailAsked = tailAsked = 0;
    doc = run.again();
    EXPECT_EQ(textList(*doc, 0), (QStringList{"doc1", "doc2"}));
    EXPECT_EQ(detailAsked, 0);
    EXPECT_EQ(tailAsked, 0);
}

// A recorded picture fills the element's box on a device of any resolution:
// playing a picture scales by the device's resolution, which the renderer undoes.
TEST(Pictures, RecordedPictureFillsItsBoxAtAnyResolution) {
    auto pic = std::make_shared<QPicture>();
    {
        QPainter p(pic.get());
        p.fillRect(QRectF(0, 0, 50, 50), Qt::blue);
        p.fillRect(QRectF(50, 0, 50, 50), Qt::red);
    }
    pic->setBoundingRect(QRect(0, 0, 100, 50));
    Rig run;
    auto conn = std::make_unique<CustomConnection>("p_cc", std::vector<DataConnection::FieldInfo>{{"Pic", FieldType::Graphic, 0}});
    conn->onGetRows = [pic] { return std::vector<std::vector<QVariant>>{{QVariant::fromValue(pic)}}; };
    run.add(std::move(conn));
    auto doc = run.layout(R"(
template T
  dataview P connection=p_cc
    field Pic type=graphic
  page Page1
    region R left=10 top=10 width=190 height=270
      band B height=60 data=P
        metafile M left=0 top=0 width=100 height=60 view=P field=Pic
)");
    const double k = 4; // px per mm
    for (int dotsPerMeter : {3780, 11811, 47244}) { // 96, 300 and 1200 dpi
        SCOPED_TRACE(dotsPerMeter);
        QImage img(int(210 * k), int(297 * k), QImage::Format_RGB32);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        img.fill(Qt::white);
        QPainter painter(&img);
        pr::report::output::renderPage(*doc, 0, painter, k);
        painter.end();
        // The box is 100 x 50 mm at (10, 10): the picture's left half blue, its
        // right half red up to the far corner, white just outside.
        EXPECT_EQ(img.pixel(int(12 * k), int(12 * k)), qRgb(0, 0, 255));
        EXPECT_EQ(img.pixel(int(108 * k), int(58 * k)), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(int(112 * k), int(58 * k)), qRgb(255, 255, 255));
        EXPECT_EQ(img.pixel(int(108 * k), int(62 * k)), qRgb(255, 255, 255));
    }
}
