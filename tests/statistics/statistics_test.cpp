// The statistics count, the register's text rules and the bar chart, linked directly.
#include <sqlite3.h>

#include <QPainter>
#include <QSet>
#include <array>
#include <gtest/gtest.h>

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "i18n/titles.h"
#include "platform/common/error.h"
#include "platform/settings/settings.h"

namespace {

using pr::settings::Clock;

class Statistics : public ::testing::Test {
protected:
    // Gives each test an empty st table with the columns the count reads, plus known regional
    // formats, initial titles and a fixed day, since what is late depends on today.
    void SetUp() override {
        sqlite3_open(":memory:", &db);
        exec("create table st(seq integer, doc_id integer, Doc_STflag char(1), doc_dtclose DATE, doc_dtend DATE,"
             " res_num integer, doc_service integer, res_c1 char(1), data_ans DATE, Res_EndDate DATE)");
        pr::settings::Settings s;
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(',')};
        pr::settings::setCurrent(s);
        pr::i18n::resetTitles();
        Clock::setFixed(QDateTime(QDate(2009, 3, 20), QTime(10, 0)));
        dm = std::make_unique<TDM_i>();
        // The data module works on this connection, but the fixture still closes it in TearDown.
        dm->rave_DB.adopt(db, "sqlite");
        // Stands in for the host's message handling and counts how often it is asked for.
        chart.processMessages = [this] { ++messageRuns; };
    }
    // The data module goes before the connection it uses is closed, and the clock is released
    // because it is shared beyond this fixture.
    void TearDown() override {
        Clock::setFixed(QDateTime());
        dm.reset();
        sqlite3_close(db);
    }
    // ASSERT_EQ leaves only this helper. A failed statement marks the test as failed, but the
    // caller carries on.
    void exec(const std::string &sql) {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    // Reopens the query each time, because CalcStatistics leaves it closed. The order by seq
    // matters: rows of one document merge only when they follow each other.
    void count(const QString &label = QStringLiteral("Резолюции")) {
        dm->Q1.close();
        dm->Q1.setSql("select * from st order by seq");
        dm->Q1.open();
        chart.CalcStatistics(dm->Q1, chart.rxtDocStat, chart.rxtResState, label);
    }
    // Key, Title, Number of every row of a statistics table, in table order.
    struct Row { int key; QString title; int number; };
    // Walks the table's own cursor and leaves it at the end, so a caller must not rely on the
    // position it had before.
    static std::vector<Row> rows(pr::db::MemoryTable &t) {
        std::vector<Row> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back({int(t.fieldByName("Key").asInteger()), t.fieldByName("Title").asString(),
                           int(t.fieldByName("Number").asInteger())});
        return out;
    }
    // A wrong row count is reported without stopping. The shorter of the two lengths bounds the
    // loop, and places with no row stay 0.
    template <size_t N> static std::array<int, N> numbers(pr::db::MemoryTable &t) {
        std::array<int, N> out{};
        auto r = rows(t);
        EXPECT_EQ(r.size(), N);
        for (size_t i = 0; i < std::min(N, r.size()); ++i) out[i] = r[i].number;
        return out;
    }

    sqlite3 *db = nullptr;
    std::unique_ptr<TDM_i> dm;
    TdllChart chart;
    int messageRuns = 0;
};

// Today is 20.03.2009. Rows: doc_id, Doc_STflag, doc_dtclose, doc_dtend,
// res_num, doc_service, res_c1, data_ans, Res_EndDate.
struct StatCase {
    const char *name;
    // Each string holds the values after seq, which the test puts in front.
    std::vector<const char *> rows;
    // Total, closed late, closed in time, open late, open in time, suspended. The last five add up
    // to the total.
    std::array<int, 6> docs;  // keys 1..6
    // Key 11 is the grand total. Key 12 totals those made by hand, followed by their four states;
    // key 17 totals the automatic ones, followed by four states and, in key 22, the suspended.
    // There is no suspended row for those made by hand.
    std::array<int, 12> res;  // keys 11..22
};

// Today is late for a document but not for a resolution: an open document due on 20.03 counts as
// late, while a resolution with that deadline is in time. In the case by hand, S raises keys 11
// and 12 to 5 while the four states share only 4. In the automatic case key 18, answered in time,
// stays 0: the resolution answered on 2 March was due on the 1st, and one without a deadline
// counts as open late.
const StatCase kStatCases[] = {
    {"open due today is late, due tomorrow is not",
     {"1,NULL,NULL,'2009-03-20',NULL,0,NULL,NULL,NULL", "2,NULL,NULL,'2009-03-21',NULL,0,NULL,NULL,NULL"},
     {2, 0, 0, 1, 1, 0}, {}},
    {"closed on its due date is in time, a day later is late",
     {"1,NULL,'2009-03-10','2009-03-10',NULL,0,NULL,NULL,NULL", "2,NULL,'2009-03-11','2009-03-10',NULL,0,NULL,NULL,NULL"},
     {2, 1, 1, 0, 0, 0}, {}},
    {"no due date: open and closed both late",
     {"1,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL", "2,NULL,'2009-01-05',NULL,NULL,0,NULL,NULL,NULL"},
     {2, 1, 0, 1, 0, 0}, {}},
    {"S suspends whatever the dates; s does not",
     {"1,'S','2009-03-11','2009-03-10',NULL,0,NULL,NULL,NULL", "2,'s',NULL,'2099-01-01',NULL,0,NULL,NULL,NULL"},
     {2, 0, 0, 0, 1, 1}, {}},
    {"by hand: deadline today in time, yesterday late, answered on and after the deadline, S only in totals",
     {"1,NULL,NULL,'2099-01-01',1,0,NULL,NULL,'2009-03-20'", "1,NULL,NULL,'2099-01-01',2,0,NULL,NULL,'2009-03-19'",
      "1,NULL,NULL,'2099-01-01',3,0,NULL,'2009-03-15','2009-03-15'",
      "1,NULL,NULL,'2099-01-01',4,0,NULL,'2009-03-16','2009-03-15'", "1,NULL,NULL,'2099-01-01',5,0,'S',NULL,NULL"},
     {1, 0, 0, 0, 1, 0}, {5, 5, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
    {"null and non-zero doc_service are automatic; automatic S counts into the suspended row",
     {"1,NULL,NULL,'2099-01-01',1,NULL,NULL,NULL,'2099-01-01'", "2,NULL,NULL,'2099-01-01',1,7,NULL,'2009-03-02','2009-03-01'",
      "2,NULL,NULL,'2099-01-01',2,7,'S',NULL,NULL", "3,NULL,NULL,'2099-01-01',1,NULL,NULL,NULL,NULL"},
     {3, 0, 0, 0, 3, 0}, {4, 0, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1}},
    {"a document's rows apart count it again",
     {"1,NULL,NULL,'2099-01-01',NULL,0,NULL,NULL,NULL", "2,NULL,NULL,'2099-01-01',NULL,0,NULL,NULL,NULL",
      "1,NULL,NULL,'2099-01-01',NULL,0,NULL,NULL,NULL"},
     {3, 0, 0, 0, 3, 0}, {}},
};

// The cases share one table and one chart, so rows, numbering and the message counter are reset
// for each. In the last case document 1 comes back after document 2, giving three documents and
// three message runs from two numbers.
TEST_F(Statistics, CountsEachStateAtItsBoundary) {
    for (const StatCase &c : kStatCases) {
        SCOPED_TRACE(c.name);
        exec("delete from st");
        int seq = 0;
        for (const char *r : c.rows) exec("insert into st values (" + std::to_string(++seq) + "," + r + ")");
        messageRuns = 0;
        count();
        // The count closes the query it was given, so a caller that needs the rows again has to
        // reopen it.
        EXPECT_FALSE(dm->Q1.active());
        EXPECT_EQ(numbers<6>(chart.rxtDocStat), c.docs);
        EXPECT_EQ(numbers<12>(chart.rxtResState), c.res);
        // The host's messages are handled once per counted document.
        EXPECT_EQ(messageRuns, c.docs[0]);
    }
}

// Counting replaces the contents of both tables. Keys run from 1 to 6 and from 11 to 22, while
// documentTitle is indexed from 0.
TEST_F(Statistics, RowsCarryTheirKeysAndTitlesAndASecondRunReplacesThem) {
    exec("insert into st values (1, 1, NULL, NULL, '2099-01-01', 1, 0, NULL, NULL, '2099-01-01')");
    count();
    count(); // a second run: the same bars, not two sets of them
    const auto docs = rows(chart.rxtDocStat);
    const auto res = rows(chart.rxtResState);
    ASSERT_EQ(docs.size(), 6u);
    ASSERT_EQ(res.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(docs[size_t(i)].key, 1 + i);
        EXPECT_EQ(docs[size_t(i)].title, pr::i18n::documentTitle(i));
    }
    for (int i = 0; i < 12; ++i) EXPECT_EQ(res[size_t(i)].key, 11 + i);
    // The first resolution title is built from the caller's label and a fixed ending that carries
    // a trailing blank.
    EXPECT_EQ(res[0].title, "Резолюции общо ");
    // Before any caption run the titles keep their initial texts, trailing blank included.
    EXPECT_EQ(res[1].title, "Ръчно Генерирани (РГ) ");
    EXPECT_EQ(res[11].title, "АГ - Временно спряни");
    EXPECT_EQ(res[0].number, 1);
    EXPECT_EQ(res[1].number, 1);

    // An empty label starts with the blank; a long one is cut to the field.
    count(QString());
    EXPECT_EQ(rows(chart.rxtResState)[0].title, " общо ");
    count(QString(300, QChar(u'я')));
    // The cut applies to the finished title: of 300 letters 60 remain and the ending is lost.
    EXPECT_EQ(rows(chart.rxtResState)[0].title, QString(60, QChar(u'я')));
}

// The query offers doc_id alone. The missing columns have to be noticed before the first row is
// appended, or a failed count would leave a partial table for the charts.
TEST_F(Statistics, AMissingColumnFailsBeforeAnythingIsWritten) {
    dm->Q1.close();
    dm->Q1.setSql("select 1 as doc_id");
    dm->Q1.open();
    EXPECT_THROW(chart.CalcStatistics(dm->Q1, chart.rxtDocStat, chart.rxtResState, "x"), pr::DbError);
    EXPECT_TRUE(chart.rxtDocStat.isEmpty());
}

// ---------------------------------------------------------------- the register's text rules

class RegisterTexts : public Statistics {
protected:
    // Adds a one-document table d to the base fixture, which must be set up first because it opens
    // the connection.
    void SetUp() override {
        Statistics::SetUp();
        exec("create table d(DOC_STFLAG char(1), doc_dtzav DATETIME, doc_dtend DATE, doc_dtclose DATE,"
             " FROMCOR varchar(200), Doc_How integer)");
    }
    // Replaces the single row of d and reopens Q1 on it. The returned field belongs to Q1, so use
    // it before the next call of row.
    pr::db::Field &row(const std::string &values, const char *field) {
        exec("delete from d");
        exec("insert into d values (" + values + ")");
        dm->Q1.close();
        dm->Q1.setSql("select * from d");
        dm->Q1.open();
        return dm->Q1.fieldByName(field);
    }
};

TEST_F(RegisterTexts, StatusFollowsTheWorkedExamples) {
    const QString open = "Документът е неприключен", closed = "Документът е приключен";
    // The overdue texts end in a blank, the plain status does not. For a closed document the delay
    // runs from deadline to closing, 20 to 25 March giving 5 days whatever today is; for an open
    // one it runs to today, 20 to 23 March giving 3.
    struct Case { const char *values; QDate today; QString text; } cases[] = {
        {"NULL,'2009-03-10','2009-03-20',NULL", {2009, 3, 20}, open},
        {"NULL,'2009-03-10','2009-03-20',NULL", {2009, 3, 23}, open + ", пресрочен с 3 дни "},
        {"NULL,'2009-03-10','2009-03-20','2009-03-25'", {2009, 3, 20}, closed + ", пресрочен с 5 дни "},
        {"NULL,'2009-03-10','2009-03-20','2009-03-20'", {2009, 4, 1}, closed},
        {"'S','2009-03-10','2009-03-20','2009-03-25'", {2009, 3, 20}, "Обработката  на документа е временно спряна"},
        {"'s','2009-03-10','2009-03-20','2009-03-25'", {2009, 3, 20}, closed + ", пресрочен с 5 дни "},
        // Times of day: E rounds 9.5 to 10 (half to even), overdue by round(0.5) = 0.
        {"NULL,'2009-03-10 12:00:00','2009-03-20',NULL", {2009, 3, 20}, open + ", пресрочен с 0 дни "},
        // No deadline or no registration date: the status alone.
        {"NULL,'2009-03-10',NULL,NULL", {2009, 3, 23}, open},
        {"NULL,NULL,'2009-03-20','2009-03-25'", {2009, 3, 23}, closed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        // The afternoon hour shows that the time of now is ignored: a document due today is not
        // overdue at 15:30.
        Clock::setFixed(QDateTime(c.today, QTime(15, 30)));
        // 'x' and 0 only fill the two remaining columns; the status does not depend on them here.
        pr::db::Field &f = row(std::string(c.values) + ",'x',0", "DOC_STFLAG");
        EXPECT_EQ(dm->f_doc_stflag(f, true), c.text);
    }
}

TEST_F(RegisterTexts, DatesShowTheShortDateAndDirectionWordsPrecedeTheCorrespondent) {
    pr::db::Field &z = row("NULL,'2009-03-10 14:30:00','2009-03-20',NULL,'Община',0", "doc_dtzav");
    EXPECT_EQ(dm->f_doc_dtzav(z, true), "10.03.2009"); // the time never shows
    // A null date gives an empty text, not a placeholder date.
    EXPECT_EQ(dm->f_doc_dtclose(dm->Q1.fieldByName("doc_dtclose"), true), "");
    // The rule formats the field it is handed, so the closing-date rule can also show the
    // deadline.
    EXPECT_EQ(dm->f_doc_dtclose(dm->Q1.fieldByName("doc_dtend"), true), "20.03.2009");
    EXPECT_EQ(dm->f_fromcor(dm->Q1.fieldByName("FROMCOR"), true), "от Община");
    // A long regional date is cut to 13 characters.
    pr::settings::Settings s = pr::settings::current();
    // The settings are read at the time of the call: z is still the same field, yet the next call
    // uses the new format.
    s.regional.shortDate = "dddd, d MMMM yyyy";
    pr::settings::setCurrent(s);
    EXPECT_EQ(dm->f_doc_dtzav(z, true).size(), 13);

    // Direction values 1 and 2 share one word; 0, used above, gives the other.
    for (int how : {1, 2}) {
        pr::db::Field &f = row("NULL,NULL,NULL,NULL,'Община'," + std::to_string(how), "FROMCOR");
        EXPECT_EQ(dm->f_fromcor(f, true), QString::fromUtf8("д") + "o Община") << how; // Latin o
    }
}

// ---------------------------------------------------------------- the charts

TEST_F(Statistics, ChartsDrawOneBarPerRowInKeyOrderWithinTheirDesignedSize) {
    auto &t = chart.rxtDocStat;
    // Appended out of order on purpose, so the bars can match only if they are sorted by key.
    for (int key : {3, 1, 2}) {
        t.append();
        t.setField("Key", key);
        t.setField("Title", QStringLiteral("бар %1").arg(key));
        t.setField("Number", key * 10);
        t.post();
    }
    // Bars are built here from the tables; rows added later would need another refresh.
    chart.refreshCharts();
    const auto &bars = chart.doc_chart.bars();
    ASSERT_EQ(bars.size(), 3u);
    QStringList labels;
    QSet<QRgb> colours;
    for (const auto &b : bars) {
        labels << b.label;
        colours.insert(b.color.rgb());
    }
    EXPECT_EQ(labels, (QStringList{"бар 1", "бар 2", "бар 3"}));
    // Equal colours would collapse in the set, so three entries mean three different colours.
    EXPECT_EQ(colours.size(), 3) << "every bar its own colour";
    EXPECT_EQ(bars[0].color, QColor(Qt::red));
    EXPECT_EQ(chart.doc_chart.title, "Документи");
    EXPECT_TRUE(chart.res_chart.title.isEmpty());

    // The picture is the designed client rectangle; the tallest bar is drawn in its colour.
    auto pic = chart.doc_chart.picture();
    EXPECT_EQ(pic->boundingRect(), QRect(0, 0, 561, 201));
    QImage img(561, 201, QImage::Format_RGB32);
    // Black first, so a white corner proves that the picture paints its own background.
    img.fill(Qt::black);
    QPainter p(&img);
    pic->play(&p);
    // Painting has to be finished before the pixels are read.
    p.end();
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255)) << "white background";
    int blueish = 0; // the third bar's colour, the palette's third
    const QRgb third = bars[2].color.rgb();
    for (int y = 0; y < 201; ++y)
        for (int x = 0; x < 561; ++x) blueish += img.pixel(x, y) == third;
    // Of the image's 112761 pixels more than 1000 must match exactly, so a few stray pixels in
    // that colour are not enough.
    EXPECT_GT(blueish, 1000);

    // The chart connection hands the picture over as one row of one graphic column.
    pr::report::CustomConnection &cc = chart.doc_cc;
    ASSERT_EQ(cc.fields().size(), 1u);
    EXPECT_EQ(cc.fields()[0].name, "doc_PieChart");
    EXPECT_EQ(cc.fields()[0].type, pr::db::FieldType::Graphic);
    // The connection is read like a table: beginRead, first, then next until eof, then endRead. A
    // single next reaches the end.
    cc.beginRead();
    cc.first();
    ASSERT_FALSE(cc.eof());
    EXPECT_TRUE(cc.value("doc_PieChart").canConvert<std::shared_ptr<QPicture>>());
    cc.next();
    EXPECT_TRUE(cc.eof());
    cc.endRead();
    dm->bindChart(&chart);
    // Names are looked up without regard to case, and the result is the chart's own connection
    // object, not a copy.
    EXPECT_EQ(dm->connectionByName("DOC_CC"), &chart.doc_cc);
    EXPECT_EQ(dm->connectionByName("res_cc"), &chart.res_cc);
    // Unbinds the chart so that the data module keeps no pointer to an object it does not own.
    dm->bindChart(nullptr);
}

} // namespace
