// Data set behaviour that does not need a database: memory tables, field texts,
// field lookup and the filter.
#include "platform/common/error.h"
#include "platform/db/memorytable.h"
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

using namespace pr::db;

namespace {

// Checks, without any database, how memory tables convert values, find fields by name, make
// display texts and filter rows. Each test declares its fields, fills rows with append, setField
// and post, then reads them back by moving the cursor. Two helpers serve the tests: one supplies
// fixed regional formats, so that expected texts do not depend on the machine, and the other
// collects one field over the visible rows. The formats reach the fields through the shared
// current settings, so they are set before a text is read.
pr::settings::Settings fixedRegional() {
    pr::settings::Settings s;
    s.regional = {QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm"), QStringLiteral("HH:mm:ss"), QChar(u',')};
    return s;
}

// Walks the cursor from the first row to the end, so it returns just the rows the filter lets
// through, in table order, and leaves the data set at eof.
std::vector<QVariant> column(DataSet &ds, const QString &name) {
    std::vector<QVariant> out;
    for (ds.first(); !ds.eof(); ds.next())
        out.push_back(ds.fieldByName(name).value());
    return out;
}

} // namespace

TEST(MemoryTable, TextsAreCutToTheFieldSizeAndValuesTakeTheFieldType) {
    MemoryTable t("rxmd", {{"num", FieldType::Integer, 0},
                           {"sState", FieldType::Text, 5},
                           {"about", FieldType::Memo, 5},
                           {"d", FieldType::Date, 0}});
    // A memory table is active as soon as it is constructed; nothing here opens it.
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(t.isEmpty());
    t.append();
    // The text is converted to the field's type with its blanks dropped: " 12 " reads back below
    // as the qint64 12.
    t.setField("num", QStringLiteral(" 12 "));
    // Eight letters go into a field of size 5 and "абвгд" remains, so the size counts characters,
    // not UTF-8 bytes. The memo is declared with size 5 too, yet keeps its whole text.
    t.setField("sstate", QStringLiteral("абвгдежз"));
    t.setField("ABOUT", QStringLiteral("a memo is not cut"));
    t.setField("d", QStringLiteral("2024-03-05"));
    t.post();
    // This row sets sState alone. Its num must then be null, and asInteger turns that null into 0.
    t.append();
    t.setField("sState", QStringLiteral("ok"));
    t.post();

    ASSERT_EQ(t.recordCount(), 2);
    t.first();
    EXPECT_EQ(t.fieldByName("num").value(), QVariant(qint64(12)));
    EXPECT_EQ(t.fieldByName("sState").value().toString(), QStringLiteral("абвгд"));
    EXPECT_EQ(t.fieldByName("about").asString(), QStringLiteral("a memo is not cut"));
    EXPECT_EQ(t.fieldByName("d").value(), QVariant(QDate(2024, 3, 5)));
    t.next();
    EXPECT_TRUE(t.fieldByName("num").isNull());
    EXPECT_EQ(t.fieldByName("num").asInteger(), 0);
    t.next();
    EXPECT_TRUE(t.eof());

    // Both refused calls leave the row in editing: the post after them still succeeds. A failed
    // conversion or an unknown name therefore does not end the edit.
    t.append();
    EXPECT_THROW(t.setField("num", QStringLiteral("twelve")), pr::DbError);
    EXPECT_THROW(t.setField("nosuch", 1), pr::DbError);
    t.post();

    t.emptyTable();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    EXPECT_THROW(t.setField("num", 1), pr::DbError); // no row being edited
    EXPECT_THROW(t.post(), pr::DbError);
}

TEST(MemoryTable, FieldsAreFoundWithoutRegardToCase) {
    MemoryTable t("rxmd4", {{"coresp_qrl", FieldType::Text, 200}, {"Doc_Id", FieldType::Text, 200}});
    for (const char *n : {"coresp_qrl", "CORESP_QRL", "Coresp_Qrl", "doc_id", "DOC_ID"})
        EXPECT_NE(t.findField(QString::fromLatin1(n)), nullptr) << n;
    // Positions count from 0 in the order of declaration, and both lookups give the same field
    // object.
    EXPECT_EQ(t.findField("DOC_ID"), t.field(1));
    // The whole name has to match: "doc" is only the start of Doc_Id and finds nothing.
    EXPECT_EQ(t.findField("doc"), nullptr);
    // findField answers a missing name with null, while fieldByName throws. The message is caught
    // to check that it names both the field and the table.
    try {
        t.fieldByName("missing_qrl");
        FAIL() << "no error";
    } catch (const pr::DbError &e) {
        EXPECT_TRUE(e.message().contains("missing_qrl"));
        EXPECT_TRUE(e.message().contains("rxmd4"));
    }
}

TEST(FieldText, DefaultDisplayTextsFollowTheRegionalFormats) {
    pr::settings::setCurrent(fixedRegional());
    struct Case { FieldType type; QVariant value; QString text; };
    // A date-time at exactly midnight shows its date alone, but one second later the time appears
    // too. Times use the long format with seconds, and a float drops a zero fraction, so 2.0 gives
    // "2" and 1.5 gives "1,5".
    const Case cases[] = {
        {FieldType::Date, QDate(2024, 3, 5), "05.03.2024"},
        {FieldType::DateTime, QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "05.03.2024"},
        {FieldType::DateTime, QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5)), "05.03.2024 14:30:05"},
        {FieldType::DateTime, QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)), "05.03.2024 00:00:01"},
        {FieldType::Time, QTime(9, 5, 7), "09:05:07"},
        {FieldType::Float, 1.5, "1,5"},
        {FieldType::Float, 2.0, "2"},
        {FieldType::Integer, qint64(-42), "-42"},
        {FieldType::Text, QString("текст"), "текст"},
        {FieldType::Date, QVariant(), ""},
        {FieldType::DateTime, QVariant(), ""},
        {FieldType::Float, QVariant(), ""},
    };
    for (const Case &c : cases) {
        MemoryTable t("t", {{"f", c.type, 20}});
        t.append();
        t.setField("f", c.value);
        t.post();
        t.first();
        const Field &f = t.fieldByName("f");
        EXPECT_EQ(f.displayText(), c.text) << fieldTypeName(c.type).toStdString() << " " << c.value.toString().toStdString();
        EXPECT_EQ(f.isNull(), c.value.isNull());
    }
}

TEST(FieldText, GetTextHandlerReadsTheRowAndKnowsDisplayFromEdit) {
    MemoryTable t("t", {{"a", FieldType::Text, 10}, {"b", FieldType::Text, 10}});
    for (const char *a : {"x", "y"}) {
        t.append();
        t.setField("a", QString::fromLatin1(a));
        t.setField("b", QStringLiteral("b"));
        t.post();
    }
    Field &b = t.fieldByName("b");
    // displayText calls the handler with display true and text with false. asString does not go
    // through it, which is also why a handler may call asString on a field without calling itself.
    b.setOnGetText([](const Field &f, bool display) {
        return f.dataSet()->fieldByName("A").asString() + (display ? "/shown" : "/edit");
    });
    t.first();
    EXPECT_EQ(b.displayText(), QStringLiteral("x/shown"));
    EXPECT_EQ(b.text(), QStringLiteral("x/edit"));
    EXPECT_EQ(b.asString(), QStringLiteral("b"));
    // The same Field reference serves every row: after the move, the handler finds "y" in field A
    // because it reads the current row.
    t.next();
    EXPECT_EQ(b.displayText(), QStringLiteral("y/shown"));
}

TEST(Filter, ConditionsSelectRowsAndTheSavedStateRestores) {
    MemoryTable t("rxmd_res", {{"res_id", FieldType::Text, 200}, {"kind", FieldType::Text, 20}, {"n", FieldType::Integer, 0}});
    // The values of n are unique, so a list of them tells exactly which rows passed.
    const struct { const char *id, *kind; int n; } rows[] = {
        {"5", "A", 1}, {"6", "A", 2}, {"5", "B", 3}, {"O'Neil", "A", 4}};
    for (const auto &r : rows) {
        t.append();
        t.setField("res_id", QString::fromUtf8(r.id));
        t.setField("kind", QString::fromUtf8(r.kind));
        t.setField("n", r.n);
        t.post();
    }
    struct Case { const char *filter; std::vector<int> n; };
    // A bare 5 matches the text '5', names may stand in brackets, and a doubled quote stands for
    // one quote. For kind = 'A' and res_id <> '5', row 1 fails on res_id and row 3 on kind, which
    // leaves 2 and 4.
    const Case cases[] = {
        {"res_id = '5'", {1, 3}},
        {"RES_ID = 5", {1, 3}},
        {"[res_id] = '5' and [kind] = 'A'", {1}},
        {"res_id = '5' AND n = 3", {3}},
        {"kind = 'A' and res_id <> '5'", {2, 4}},
        {"res_id = 'O''Neil'", {4}},
        {"kind = 'C'", {}},
    };
    for (const Case &c : cases) {
        t.setFilterText(QString::fromLatin1(c.filter));
        t.setFiltered(true);
        std::vector<QVariant> want;
        for (int n : c.n)
            want.push_back(qint64(n));
        EXPECT_EQ(column(t, "n"), want) << c.filter;
        EXPECT_EQ(t.isEmpty(), c.n.empty()) << c.filter;
        t.setFiltered(false);
    }

    // What a report connection does: note the state, filter, put the state back.
    t.setFilterText("kind = 'B'");
    // The filter text is kept while filtering is off, so text and switch are two separate pieces
    // of state and both must be saved.
    t.setFiltered(false);
    const QString savedText = t.filterText();
    const bool savedOn = t.filtered();
    t.setFilterText("res_id = '6'");
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 1);
    t.setFilterText(savedText);
    t.setFiltered(savedOn);
    EXPECT_EQ(t.recordCount(), 4);
    // The saved switch was off, hence four rows above. Turning it on shows that the saved text
    // came back as well: only row 3 has kind B.
    t.setFiltered(true);
    EXPECT_EQ(column(t, "n"), std::vector<QVariant>{qint64(3)});

    // A filter that cannot be understood changes nothing.
    for (const char *bad : {"nosuch = 1", "kind = 'open", "kind like 'A'", "kind = 'A' or n = 1"}) {
        // Filtering is still on here, so one visible row proves that the old condition stays in
        // force after the refusal. Both "like" and "or" are outside what the filter accepts.
        EXPECT_THROW(t.setFilterText(QString::fromLatin1(bad)), pr::DbError) << bad;
        EXPECT_EQ(t.filterText(), QStringLiteral("kind = 'B'"));
        EXPECT_EQ(t.recordCount(), 1);
    }

    // Rows appended while filtered are seen only when they pass.
    t.append();
    t.setField("kind", QStringLiteral("B"));
    t.setField("n", 9);
    t.post();
    t.append();
    t.setField("kind", QStringLiteral("A"));
    t.post();
    EXPECT_EQ(column(t, "n"), (std::vector<QVariant>{qint64(3), qint64(9)}));
}
