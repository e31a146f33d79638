// Report data connections: their defaults around a report, and their errors.
#include "report_fixture.h"

using namespace rtest;

namespace {

const char *kList = R"(
template T
  dataview V connection=Conn
    field NAME
  page Page1
    region Body left=0 top=0 width=200 height=250
      band Rows height=5 data=V
        datatext N left=0 top=0 expr="NAME"
)";

// A data set whose data cannot be had.
class Unopenable : public pr::db::DataSet {
public:
    Unopenable() : DataSet("Broken") {}
protected:
    void doOpen() override { throw pr::DbError("no such table: nothing"); }
};

} // namespace

TEST(Connections, ClosedDataSetIsOpenedOnItsFirstRowAndClosedAtTheEnd) {
    Rig run;
    auto t = table("T", {"NAME"}, {{"A"}, {"B"}});
    t->close();
    run.connect("Conn", t.get());
    auto doc = run.layout(kList);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"A", "B"}));
    EXPECT_FALSE(t->active());
    EXPECT_FALSE(t->controlsDisabled());
}

// An open data set gets its row, filter text and switch back; its detail
// links stand still while the report reads (controls disabled), though its
// own after-scroll still runs.
TEST(Connections, OpenDataSetGetsItsRowAndFilterBack) {
    Rig run;
    auto t = table("T", {"NAME"}, {{"A"}, {"B"}, {"C"}});
    t->setFilterText("NAME = 'A'");
    t->setFiltered(false);
    t->moveTo(2);
    bool disabledWhileReading = false;
    int scrolls = 0;
    t->findField("NAME")->setOnGetText([&](const pr::db::Field &f, bool) {
        disabledWhileReading = f.dataSet()->controlsDisabled();
        return f.asString().toLower();
    });
    t->afterScroll = [&](pr::db::DataSet &) { ++scrolls; };
    DataSetConnection &c = run.connect("Conn", t.get());
    c.onSetFilter = [](DataSetConnection &, QString &filter) { filter = "NAME = 'B'"; };
    auto doc = run.layout(kList);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"b"})) << "display text through the get-text handler, filter applied";
    EXPECT_TRUE(disabledWhileReading);
    EXPECT_GT(scrolls, 0);
    EXPECT_TRUE(t->active());
    EXPECT_FALSE(t->controlsDisabled());
    EXPECT_EQ(t->filterText(), "NAME = 'A'");
    EXPECT_FALSE(t->filtered());
    EXPECT_EQ(t->recNo(), 2);
    EXPECT_EQ(t->findField("NAME")->asString(), "C");
}

TEST(Connections, UnknownConnectionIsAnEngineErrorNamingIt) {
    Rig run;
    try {
        run.layout(kList);
        FAIL() << "laid out without its connection";
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().contains("\"Conn\"")) << e.what();
        EXPECT_TRUE(e.message().contains("\"T\"")) << e.what();
    }
}

// An unopenable data set aborts the report naming the connection; the data
// sets already taken are given back.
TEST(Connections, UnopenableDataSetAbortsNamingTheConnection) {
    Rig run;
    auto good = table("G", {"NAME"}, {{"A"}});
    good->close();
    Unopenable broken;
    run.connect("First", good.get());
    run.connect("Conn", &broken);
    const char *ordered = R"(
template T
  dataview W connection=First
  dataview V connection=Conn
    field NAME
  page Page1
)";
    try {
        run.layout(ordered);
        FAIL() << "laid out over a data set that cannot open";
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().contains("\"Conn\"")) << e.what();
        EXPECT_TRUE(e.message().contains("no such table")) << e.what();
    }
    EXPECT_FALSE(good->active());
    EXPECT_FALSE(good->controlsDisabled());
    EXPECT_FALSE(broken.controlsDisabled());

    // A handler failing as the report begins reading leaves nothing taken either.
    Rig run2;
    auto t = table("T", {"NAME"}, {{"A"}});
    t->close();
    DataSetConnection &c = run2.connect("Conn", t.get());
    c.onOpen = [](DataSetConnection &) { throw pr::DbError("handler failed"); };
    EXPECT_THROW(run2.layout(kList), pr::DbError);
    EXPECT_FALSE(t->active());
    EXPECT_FALSE(t->controlsDisabled());

    Rig run3;
    run3.connect("Conn", nullptr);
    try {
        run3.layout(kList);
        FAIL();
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().contains("\"Conn\"")) << e.what();
    }
}

// A cancelled layout gives every data set back.
TEST(Connections, CancelGivesTheDataSetsBack) {
    Rig run;
    std::vector<QStringList> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({QString::number(i)});
    auto t = table("T", {"NAME"}, rows);
    t->close();
    run.connect("Conn", t.get());
    run.tpl = Template::parse(kList, "c.tpl");
    LayoutInput in;
    in.tpl = run.tpl.get();
    in.findConnection = [&](const QString &) -> DataConnection * { return run.conns.begin()->second.get(); };
    int lastSheet = 0;
    in.progress = [&](const LayoutInput::Progress &p) {
        EXPECT_GE(p.sheet, lastSheet);
        lastSheet = p.sheet;
        return p.sheet < 2;
    };
    EXPECT_EQ(layoutReport(in), nullptr);
    EXPECT_EQ(lastSheet, 2);
    EXPECT_FALSE(t->active());
    EXPECT_FALSE(t->controlsDisabled());
}
