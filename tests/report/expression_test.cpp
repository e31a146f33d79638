// The data expression language, evaluated through a laid-out data text.
#include "report_fixture.h"
#include "platform/settings/settings.h"

using namespace rtest;

namespace {

// Prints data expressions through a small template and compares the text that comes out, so
// parsing, name lookup and layout are tested together. SetUp connects a table of one row; eval
// wraps an expression in a template, lays it out through run_ and returns the first text printed.
// The field list test edits the parsed template and lays it out again, while the syntax test needs
// only the parser.
class Expressions : public ::testing::Test {
protected:
    void SetUp() override {
        pr::settings::Settings s;
        s.regional.shortDate = "dd.MM.yyyy";
        s.regional.shortTime = "HH:mm";
        pr::settings::setCurrent(s);
        t_ = table("T", {"NAME", "EMPTY", "CITY"}, {{"Ivan", QString(), "Sofia"}});
        run_.connect("Conn", t_.get());
        run_.params["p1"] = "Val";
    }
    // The settings outlive the fixture, so the defaults go back in for the tests that follow.
    void TearDown() override { pr::settings::setCurrent(pr::settings::Settings{}); }

    // The text a data text with `expr` prints (the expression written as a
    // template value: a double quote doubled).
    QString eval(const QString &expr, const QString &viewAttr = "view=V") {
        QString quoted = expr;
        quoted.replace('"', "\"\"");
        auto doc = run_.layout(QStringLiteral(R"(
template T
  dataview V connection=Conn
    field NAME
    field EMPTY
    field CITY
  page Page1
    datatext D left=0 top=0 %1 expr="%2"
)").arg(viewAttr, quoted));
        const auto shown = texts(*doc, 0);
        // The marker keeps a data text that printed nothing apart from one that printed an empty
        // text, which the empty expression is expected to do.
        return shown.empty() ? QStringLiteral("<nothing>") : shown[0].text;
    }

    // Declared before run_, which was given a bare pointer to the table: members are destroyed in
    // reverse order, so the table goes last.
    std::unique_ptr<MemoryTable> t_;
    Rig run_;
};

} // namespace

TEST_F(Expressions, Values) {
    struct Case { const char *expr; const char *want; };
    // '&' adds a blank only if the item just before it is not empty, whatever was joined earlier:
    // 'a' & '' & 'b' gets one blank, after the a, while 'a' + '' & 'b' gets none. A parameter that
    // was never set is an empty text; an unknown field or name prints (invalid) in its own place
    // and the rest still prints.
    const Case cases[] = {
        {"'a' + 'b'", "ab"},
        {"'a' & 'b'", "a b"},
        {"'' & 'b'", "b"},
        {"'a' & '' & 'b'", "a b"},
        {"'a' + '' & 'b'", "ab"},
        {"'it''s'", "it's"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"'mixed \"quotes\"' + \"'\"", "mixed \"quotes\"'"},
        {"  'a'  +  'b'  ;  ", "ab"},
        {"'x';", "x"},
        {"", ""},
        {"Param.p1", "Val"},
        {"param.P1 + '!'", "Val!"},
        {"Param.never + 'x'", "x"},
        {"Param.never & 'x'", "x"},
        {"'x' & Param.never", "x "},
        {"NAME", "Ivan"},
        {"name & CITY", "Ivan Sofia"},
        {"V.NAME + ',' & v.city", "Ivan, Sofia"},
        {"EMPTY & CITY", "Sofia"},
        {"NOPE", "(invalid)"},
        {"V.NOPE + '!'", "(invalid)!"},
        {"W.NAME", "(invalid)"},
        {"Report.Nothing", "(invalid)"},
        {"a.b.c", "(invalid)"},
        {"Report.DateShort & Report.TimeShort", "05.03.2024 14:07"},
        {"'p' + Report.CurrentPage + '/' + Report.TotalPages", "p1/1"},
        {"'Page' & Report.CurrentPage", "Page 1"},
    };
    for (const Case &c : cases) EXPECT_EQ(eval(c.expr), QString::fromUtf8(c.want)) << c.expr;
}

TEST_F(Expressions, BareFieldWithoutAViewIsInvalid) {
    // A bare name is looked up in the element's own view, so it needs the view attribute; V.NAME
    // brings its view along.
    EXPECT_EQ(eval("NAME", ""), "(invalid)");
    EXPECT_EQ(eval("V.NAME", ""), "Ivan");
}

// A field the live connection has but the view does not list is not printable
// until the view's field list is refreshed from the connection.
TEST_F(Expressions, FieldsComeFromTheViewList) {
    auto doc = run_.layout(R"(
template T
  dataview V connection=Conn
    field NAME
  page Page1
    datatext D left=0 top=0 view=V expr="CITY"
)");
    EXPECT_EQ(texts(*doc, 0)[0].text, "(invalid)");
    DataView *v = run_.tpl->findDataView("v");
    // The connections are keyed by lower-case name, so Conn is found as conn.
    v->finder = [this](const QString &n) { return run_.conns.at(n.toLower()).get(); };
    v->refreshFields();
    // Stops the test here if the list is short, before fields[2] is read. The refreshed list
    // follows the table's order: NAME, EMPTY, CITY.
    ASSERT_EQ(v->fields.size(), 3u);
    EXPECT_EQ(v->fields[2].name, "CITY");
    EXPECT_EQ(v->fields[2].size, 200);
    // again() has to lay out the template edited above; parsing the text anew would bring back the
    // list with NAME alone.
    EXPECT_EQ(texts(*run_.again(), 0)[0].text, "Sofia");
}

// Faults in an expression are template errors at the offending character.
TEST(ExpressionSyntax, ErrorsPointAtTheFault) {
    // An operator with nothing after it is reported just past the end: 'a' + fills columns 35 to
    // 39, so the fault is at 40. An unterminated text is reported at its opening quote instead.
    struct Case { const char *expr; int column; const char *message; };
    // `    datatext D left=0 top=0 expr="` puts the expression's first character at column 35.
    const Case cases[] = {
        {"'a' +", 40, "item expected after operator"},
        {"'abc", 35, "unterminated quoted text"},
        {"'a' 'b'", 39, "'+' or '&' expected"},
        {"'a'; 'b'", 40, "text after the closing ';'"},
        {";", 35, "expression expected"},
        {"'a' + ;", 41, "item expected"},
        {"'a' - 'b'", 39, "'+' or '&' expected"},
    };
    for (const Case &c : cases) {
        const QString text = QStringLiteral("template T\n  page Page1\n    datatext D left=0 top=0 expr=\"%1\"\n")
                                 .arg(QString::fromUtf8(c.expr));
        try {
            Template::parse(text, "e.tpl");
            ADD_FAILURE() << "accepted: " << c.expr;
        } catch (const pr::EngineError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("e.tpl:3:%1: expression: ").arg(c.column)))
                << c.expr << " -> " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}
