// The template format: what it reads, and errors naming file, line and column.
#include "report_fixture.h"

using namespace rtest;

// Parses one text that uses parameters, a view with fields, a page, two regions and bands tied to
// each other, then two short texts for paper sizes. The checks read the finished object graph, so
// they also cover names such as data=View1 and controller=Master being turned into links.
TEST(TemplateFormat, ReadsEveryPart) {
    auto t = Template::parse(R"(# a comment
template Sample
  paper code=-1 orientation=landscape
  params a B
  dataview View1 connection=Conn1
    field DOC_ID type=integer
    field about type=memo size=200
  page Page1 clipmargins=yes
    params c
    text T1 left=1 top=2 text="He said ""hi"""
    region R left=5 top=6 width=100 height=200
      band Master height=10 data=View1 occasions=newpage
      band Det height=4 data=View1 controller=Master masterkey=DOC_ID detailkey=doc_id
        datatext D left=0 top=0 expr="about"
      band Other height=3 controller=InFoot role=footer
    region Foot left=0 top=250 width=100 height=20
      band InFoot height=3 data=View1
)", "s.tpl");
    EXPECT_EQ(t->name, "Sample");
    // code=-1 comes without measures in this text, yet the sides come out as 215.9 by 279.4 mm, US
    // Letter upright. Landscape is recorded in orientation alone; width and height are not
    // swapped.
    EXPECT_EQ(t->paperCode, -1);
    EXPECT_DOUBLE_EQ(t->pageWidth, 215.9);
    EXPECT_DOUBLE_EQ(t->pageHeight, 279.4);
    EXPECT_EQ(t->orientation, Orientation::Landscape);
    // Parameters declared under the template and under the page end up in one list, in reading
    // order and with their case kept.
    EXPECT_EQ(t->params, (QStringList{"a", "B", "c"}));
    EXPECT_TRUE(t->page.clipMargins);
    // Fatal, because the lines below index views[0].
    ASSERT_EQ(t->views.size(), 1u);
    EXPECT_EQ(t->views[0]->connectionName, "Conn1");
    EXPECT_EQ(t->views[0]->fields[0].type, FieldType::Integer);
    EXPECT_EQ(t->views[0]->fields[1].size, 200);
    // The field is declared as "about" and found as "ABOUT": field lookup ignores case.
    EXPECT_TRUE(t->views[0]->hasField("ABOUT"));
    // Inside a quoted value two quotes in a row stand for one, so the doubled pairs around hi
    // shrink to single quotes.
    EXPECT_EQ(t->page.elements[0].text, "He said \"hi\"");
    const Region &r = t->page.regions[0];
    ASSERT_EQ(r.topLevel.size(), 2u); // Master, and Other (its controller lies in another region)
    EXPECT_EQ(r.topLevel[0]->name, "Master");
    EXPECT_EQ(r.topLevel[1]->name, "Other");
    // occasions=newpage states the full set of occasions: the first one is off unless it is
    // listed.
    EXPECT_FALSE(r.topLevel[0]->occFirst);
    EXPECT_TRUE(r.topLevel[0]->occNewPage);
    ASSERT_EQ(r.topLevel[0]->details.size(), 1u);
    EXPECT_EQ(r.topLevel[0]->details[0]->masterKey, "DOC_ID");
    // bands holds Det at index 1 although it is nested under Master, while topLevel leaves it out.
    // Its expr="about" names no view, so the element takes View1 from the band's data attribute.
    EXPECT_EQ(r.bands[1]->elements[0].view, t->views[0].get()) << "bare names read the band's view";
    // Views, elements, bands and the page share one lookup that ignores case. "Report1" is found
    // although the text does not declare it.
    EXPECT_TRUE(t->hasComponent("view1") && t->hasComponent("T1") && t->hasComponent("infoot") &&
                t->hasComponent("Report1") && t->hasComponent("PAGE1"));
    EXPECT_FALSE(t->hasComponent("Nothing"));

    // Code 256 takes its measures from the width and height attributes. The page says nothing of
    // clipmargins, which then stays off.
    auto paper = Template::parse("template P\n  paper code=256 width=210 height=110 orientation=portrait\n  page Page1\n", "p");
    EXPECT_EQ(paper->paperCode, 256);
    EXPECT_DOUBLE_EQ(paper->pageHeight, 110);
    EXPECT_FALSE(paper->page.clipMargins);
    // Without a paper statement the template gets code 9 and the A4 measures.
    auto a4 = Template::parse("template P\n  page Page1\n", "p");
    EXPECT_EQ(a4->paperCode, 9);
    EXPECT_DOUBLE_EQ(a4->pageWidth, 210);
    EXPECT_DOUBLE_EQ(a4->pageHeight, 297);
}

// Each case is broken in one place. A bad value is reported at the value, an unknown attribute at
// its name, a missing attribute at the start of its statement, and a missing page on the line
// after the text. Columns count from 1: in "    text A left=1,5" the attribute starts at 12 and
// its value at 17.
TEST(TemplateFormat, ErrorsNameFileLineAndColumn) {
    struct Case { const char *text; const char *where; const char *what; };
    const Case cases[] = {
        {"page Page1\n", "f.tpl:1:1:", "must begin with"},
        {"template T\n  pgae Page1\n", "f.tpl:2:3:", "unknown statement \"pgae\""},
        {"template T\n  page Page1\n    text A left=1 top=2 txet=\"x\"\n", "f.tpl:3:5:", "needs text="},
        {"template T\n  page Page1\n    text A left=1 top=2 text=x colour=#000000\n", "f.tpl:3:32:", "unknown attribute \"colour\""},
        {"template T\n  page Page1\n    text A left=1,5 top=2 text=x\n", "f.tpl:3:17:", "number expected"},
        {"template T\n  page Page1\n    text A left=1 top=2 text=\"x\n", "f.tpl:3:30:", "unterminated"},
        {"template T\n  page Page1\n    text A left=1 top=2 text=x\n    text a left=1 top=2 text=y\n", "f.tpl:4:10:", "duplicate name"},
        {"template T\n  page Page1\n\ttext A left=1 top=2 text=x\n", "f.tpl:3:1:", "tabs"},
        {"template T\n  page Page1\n    region R left=0 top=0 width=10 height=10\n      band B height=5 data=Nope\n", "f.tpl:4:28:", "unknown data view \"Nope\""},
        {"template T\n  page Page1\n    region R left=0 top=0 width=10 height=10\n      band B height=5 controller=X\n", "f.tpl:4:34:", "unknown controller band \"X\""},
        {"template T\n  paper code=5\n  page Page1\n", "f.tpl:2:14:", "paper code"},
        {"template T\n  dataview V\n  page Page1\n", "f.tpl:2:3:", "connection="},
        {"template T\n  page Page1\n    band B height=5\n", "f.tpl:3:5:", "not allowed here"},
        {"template T\n  page Page1 clipmargins=maybe\n", "f.tpl:2:26:", "yes or no"},
        {"template T\n", "f.tpl:2:1:", "no page"},
        {"template T\n  page Page1\n    text A left=1 top=2 text=x align=middle\n", "f.tpl:3:38:", "unknown alignment"},
    };
    for (const Case &c : cases) {
        try {
            Template::parse(QString::fromUtf8(c.text), "f.tpl");
            // Reached when parse did not throw. It records a failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pr::EngineError &e) {
            // The position has to open the message, while the phrase checked next may stand
            // anywhere in it.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.where))) << c.text << "-> " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.what))) << e.what();
        }
    }
}
