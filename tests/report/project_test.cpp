// Report projects: opening, parameters, components, template files.
#include "report_fixture.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "platform/report/engine.h"
#include "platform/settings/settings.h"

using namespace rtest;

namespace {

// The expression shows how empty values join: & puts one space between its operands but none after
// an empty left one, while + adds nothing. With Caption "x" and Other unset it prints "x ||"; with
// Caption empty and Other "o" it prints "|o|".
const char *kTemplate = R"(
template Sample
  dataview View1 connection=Conn
    field NAME
  page Page1
    params Caption
    datatext Shown left=10 top=10 width=80 expr="Param.Caption & '|' + Param.Other + '|'"
)";

// Lays out the project, opening it first if it is closed, and reads the first page only. A null
// document gives an empty list, so the comparison fails instead of crashing.
QStringList shownTexts(ReportProject &p) {
    auto doc = p.layout();
    return doc ? textList(*doc, 0) : QStringList{};
}

} // namespace

TEST(Project, ParametersPersistWithoutRegardToCase) {
    EngineSystem engine;
    ReportProject p("rav_Sample", &engine, "Sample");
    auto t = table("T", {"NAME"}, {{"A"}});
    DataSetConnection conn("Conn", t.get());
    p.findConnection = [&](const QString &n) -> DataConnection * { return n == "Conn" ? &conn : nullptr; };
    int opened = 0;
    p.onBeforeOpen = [&](ReportProject &self) {
        // The hook runs while the project still counts as closed; the counter tells a real opening
        // from a call that finds the project already open.
        ++opened;
        EXPECT_FALSE(self.isOpen());
    };
    p.setParam("CAPTION", "before loading"); // set before the template is loaded
    p.setTemplateSource(kTemplate, "sample.tpl");
    EXPECT_FALSE(p.hasParam("other"));
    // Reading a parameter that was never set gives an empty string, not an error.
    EXPECT_EQ(p.param("other"), "");
    EXPECT_EQ(shownTexts(p), (QStringList{"before loading ||"}));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(p.isOpen());

    p.setParam("caption", "x");
    p.setParam("Caption", "second");
    // Closing drops the loaded template but keeps the parameters, so the last value set under any
    // spelling of the name is still there afterwards.
    p.close();
    EXPECT_FALSE(p.isOpen());
    EXPECT_EQ(p.param("CaPtIoN"), "second");
    p.setParam("other", "o");
    EXPECT_EQ(shownTexts(p), (QStringList{"second |o|"}));
    EXPECT_EQ(opened, 2);
    p.open(); // already open: no second before-open
    EXPECT_EQ(opened, 2);
    // A change made while the project is open takes effect at the next layout, without reopening.
    p.setParam("caption", "");
    EXPECT_EQ(shownTexts(p), (QStringList{"|o|"}));
}

TEST(Project, ComponentsOfTheLoadedTemplate) {
    ReportProject p("rav_Sample", nullptr, "Sample");
    p.setTemplateSource(kTemplate, "sample.tpl");
    // Setting the source does not load it: components and views can be found only between open()
    // and close().
    EXPECT_FALSE(p.hasComponent("Shown"));
    EXPECT_EQ(p.findDataView("View1"), nullptr);
    p.open();
    EXPECT_TRUE(p.hasComponent("shown"));
    EXPECT_TRUE(p.hasComponent("Page1"));
    ASSERT_NE(p.findDataView("VIEW1"), nullptr);
    EXPECT_EQ(p.findDataView("view1")->connectionName, "Conn");
    // The view's field list comes from the live connection on request.
    EXPECT_THROW(p.findDataView("view1")->refreshFields(), pr::EngineError);
    // EXTRA is in the table but not in the template, so finding it later proves that the field
    // list was replaced from the connection.
    auto t = table("T", {"NAME", "EXTRA"});
    DataSetConnection conn("Conn", t.get());
    p.findConnection = [&](const QString &) { return &conn; };
    p.findDataView("view1")->refreshFields();
    EXPECT_TRUE(p.findDataView("view1")->hasField("extra"));
    p.close();
    EXPECT_FALSE(p.hasComponent("shown"));
}

TEST(Project, TemplateErrorsNameTheTemplate) {
    ReportProject p("rav_Sample", nullptr, "Sample");
    p.setTemplateSource("template Sample\n  page Page1\n    text A left=x top=0 text=a\n", "sample.tpl");
    try {
        p.open();
        FAIL();
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().startsWith("sample.tpl:3:")) << e.what();
    }
    // A failed open leaves the project closed.
    EXPECT_FALSE(p.isOpen());

    // Current settings are shared by the whole process, so this test starts from the defaults.
    pr::settings::setCurrent(pr::settings::Settings{});
    ReportProject none("rav_None", nullptr, "NoSuchTemplate");
    try {
        none.open();
        FAIL();
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().contains("NoSuchTemplate")) << e.what();
        EXPECT_TRUE(e.message().contains("rav_None")) << e.what();
    }
}

// With the override setting, ravefiles/<name>.tpl in the working directory is
// the template; its errors name that file.
TEST(Project, TemplateFileBesideTheWorkingDirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("ravefiles"));
    const QString file = dir.filePath("ravefiles/Sample.tpl");
    {
        // The inner scope destroys the QFile, which flushes and closes it before the project reads
        // the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The expression becomes Param.Caption & 'from disk'; Caption is unset, so no space
        // precedes the text.
        f.write(QByteArray(kTemplate).replace("'|' + Param.Other + '|'", "'from disk'"));
    }
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    pr::settings::Settings s;
    s.templateOverride = true;
    pr::settings::setCurrent(s);
    ReportProject p("rav_Sample", nullptr, "Sample");
    // The table has no rows, yet the text prints once because it sits on the page itself and not
    // in a data band.
    auto t = table("T", {"NAME"});
    DataSetConnection conn("Conn", t.get());
    p.findConnection = [&](const QString &) { return &conn; };
    EXPECT_EQ(shownTexts(p), (QStringList{"from disk"}));
    // Without this close the later open() would do nothing, and the rewritten file would not be
    // read.
    p.close();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("template Sample\n  page\n");
    }
    try {
        p.open();
        // Unlike FAIL(), this does not return from the test, so the settings and the working
        // directory are still restored below.
        ADD_FAILURE();
    } catch (const pr::EngineError &e) {
        EXPECT_TRUE(e.message().contains("ravefiles/Sample.tpl:2:")) << e.what();
    }
    pr::settings::setCurrent(pr::settings::Settings{});
    QDir::setCurrent(cwd);
}
