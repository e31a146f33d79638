// The processing report's text rules and the InvNeededSrc events, each case
// one row of a query that the rule reads.
#include <QDateTime>
#include <gtest/gtest.h>

#include "datamodule/DM_r.h"
#include "platform/settings/settings.h"
#include "rd_registry.h"
#include "runtime/runtime.h"

namespace {

class FieldTexts : public ::testing::Test {
protected:
    void SetUp() override {
        db = rdRegistry();
        pr::settings::Settings s;
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(',')};
        pr::settings::setCurrent(s);
        dm = std::make_unique<TDM_i>();
        dm->rave_DB.adopt(db, "sqlite");
    }
    void TearDown() override {
        pr::settings::Clock::setFixed(QDateTime());
        dm.reset();
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
    std::unique_ptr<TDM_i> dm;
};

TEST_F(FieldTexts, RegisteredClosedByAndCorrespondentLines) {
    // 100 characters of main correspondent: with "от " the line is 103 long.
    const QString longMain(100, QChar(u'М'));
    rdExec(db, QStringLiteral(
                   "insert into coresp (Cor_Id, Cor_Name) values (21, '%1'), (22, 'Я'), (23, '%2');"
                   "insert into doccor values (900, 21), (900, 22), (900, 23), (901, 23);"
                   "create table cases (n integer, doc_id integer, ResZav text, ResEnd text, Doc_How integer,"
                   " fromcor text, registered text, correspondents text);")
                   .arg(QString(27, QChar(u'А')), QString(28, QChar(u'Б')))
                   .toUtf8()
                   .constData());
    rdExec(db, QStringLiteral(
                   "insert into cases values"
                   " (1, 300, 'Радка Илиева', 'Петър Стоянов', 0, 'Иван Петров',"
                   "  'Документът е заведен от Радка Илиева; приключен от Петър Стоянов', 'от Иван Петров, Алфа ООД, Бета ЕАД'),"
                   " (2, 301, 'Петър Стоянов', NULL, 1, 'Мария Колева',"
                   "  'Документът е заведен от Петър Стоянов', 'за Мария Колева, Гама АД'),"
                   " (3, 302, NULL, '', 2, 'Иван Петров', 'Документът е заведен от ', 'от Иван Петров'),"
                   // 27 + 103 = 130 is not over the limit; the separator is not counted, so the next
                   // one-letter name meets 132 + 1 and the list ends with the mark (135 in all).
                   " (4, 900, 'Радка Илиева', NULL, 0, '%1', 'Документът е заведен от Радка Илиева',"
                   "  'от %1, %2...'),"
                   " (5, 901, 'Радка Илиева', NULL, 1, '%1', 'Документът е заведен от Радка Илиева', 'за %1...'),"
                   " (6, 300, 'Радка Илиева', NULL, 0, 'Иван Петров', 'Документът е заведен от Радка Илиева',"
                   "  'от Иван Петров, Алфа ООД, Бета ЕАД');")
                   .arg(longMain, QString(27, QChar(u'А')))
                   .toUtf8()
                   .constData());
    ReportKind = 9;
    dm->Q1.setSql("select * from cases order by n");
    dm->Q1.open();
    // Attached as the report attaches them: each reads the column the other replaces.
    dm->Q1.fieldByName("FROMCOR").setOnGetText([this](const pr::db::Field &f, bool d) { return dm->s_fromcor(f, d); });
    dm->Q1.fieldByName("RESZAV").setOnGetText([this](const pr::db::Field &f, bool d) { return dm->s_reszav(f, d); });
    dm->Q1.disableControls(); // as while a report reads Q1: Q3 does not follow by itself
    int rows = 0;
    for (dm->Q1.first(); !dm->Q1.eof(); dm->Q1.next(), ++rows) {
        SCOPED_TRACE(dm->Q1.fieldByName("n").asInteger());
        EXPECT_EQ(dm->Q1.fieldByName("FROMCOR").displayText(), dm->Q1.fieldByName("registered").asString());
        EXPECT_EQ(dm->Q1.fieldByName("RESZAV").displayText(), dm->Q1.fieldByName("correspondents").asString());
    }
    dm->Q1.enableControls();
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(QString("от " + longMain + ", " + QString(27, QChar(u'А')) + "...").size(), 135);
}

TEST_F(FieldTexts, ResolutionStatusColumn) {
    pr::settings::Clock::setFixed(QDateTime(QDate(2009, 3, 23), QTime(15, 0)));
    rdExec(db, R"sql(
create table rc (n integer, res_c1 char(1), res_c2 char(1), data_ans DATETIME, Res_EndDate DATE, expected text);
insert into rc values
  (1, 'S', 'S', NULL, '2009-03-01', ' Временно' || char(13) || ' спряна '),
  (2, 's', 's', NULL, '2009-03-01', 'Комуник. бележка'),
  (3, NULL, NULL, '2009-03-25', '2009-03-20', 'пресрoчена с ' || char(13) || ' 5 дни'),
  (4, NULL, NULL, NULL, '2009-03-20', 'пресрoчена с ' || char(13) || ' 3 дни'),
  (5, NULL, NULL, '2009-03-20', '2009-03-20', ' '),
  (6, NULL, NULL, NULL, '2009-03-23', ' '),
  (7, NULL, NULL, '2009-03-20 10:00:00', '2009-03-20', 'пресрoчена с ' || char(13) || ' 0 дни'),
  (8, NULL, NULL, '2009-03-25', NULL, ' ');
)sql");
    dm->Q2.setSql("select * from rc order by n");
    dm->Q2.open();
    for (dm->Q2.first(); !dm->Q2.eof(); dm->Q2.next()) {
        SCOPED_TRACE(dm->Q2.fieldByName("n").asInteger());
        const pr::db::Field &f = dm->Q2.fieldByName("res_c1");
        EXPECT_EQ(dm->f_res_c1(f, true), dm->Q2.fieldByName("expected").asString());
    }
}

TEST_F(FieldTexts, InvNeededSrcKeepsTheBaseFilterOfItsDataSet) {
    pr::db::MemoryTable &t = dm->rxmd_res;
    for (const char *id : {"1", "2", "3"}) {
        t.append();
        t.setField("res_id", id);
        t.post();
    }
    auto ids = [&t] {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName("res_id").asString();
        return out;
    };
    pr::report::DataSetConnection &c = dm->InvNeededSrc;

    // No base filter, no conditions: every row.
    c.beginRead();
    EXPECT_EQ(ids(), QStringList({"1", "2", "3"}));
    c.endRead();

    // A base filter set before the report survives the engine's filtering...
    t.setFilterText("res_id <> '1'");
    c.beginRead();
    EXPECT_TRUE(t.filtered());
    EXPECT_EQ(ids(), QStringList({"2", "3"}));
    // ...and joins conditions the engine asks for.
    QString filter = "res_id <> '3'";
    dm->InvNeededSrcSetFilter(c, filter);
    EXPECT_EQ(filter, "res_id <> '3' AND res_id <> '1'");
    EXPECT_EQ(ids(), QStringList({"2"}));
    c.endRead();
    EXPECT_EQ(t.filterText(), "res_id <> '1'"); // the data set gets its own filter back
    EXPECT_FALSE(t.filtered());
}

} // namespace
