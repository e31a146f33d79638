// The data module's own behaviours, linked directly.
#include <sqlite3.h>

#include <QDateTime>
#include <gtest/gtest.h>

#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"
#include "platform/settings/settings.h"

namespace {

// Tests TDM_i against an in-memory database: the text its fields show, how the correspondents in
// Q3 follow the document in Q1, and the lookup of its components by name. SetUp fills the tables
// and fixes the regional formats before it creates the module and lends it the connection. The
// tests then open Q1 through openQ1, which sets the global ReportKind first, because the kind
// decides how the dates of the opened query are shown.
class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
                     "create table d(id integer, dt DATETIME, dz DATE, tm TIME, name varchar(20));"
                     "insert into d values (1, '2026-03-14 09:30:00', '2026-03-15', '08:15:00', 'a');"
                     "insert into d values (2, NULL, NULL, NULL, 'b');"
                     "create table coresp(cor_id integer, cor_name varchar(200));"
                     "create table doccor(dc_docid integer, dc_corid integer);"
                     "insert into coresp values (10, 'Първи'), (20, 'Втори');"
                     "insert into doccor values (1, 10), (2, 20);",
                     nullptr, nullptr, nullptr);
        // Fixed formats keep the expected texts independent of the locale of the machine.
        pr::settings::Settings s;
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(',')};
        pr::settings::setCurrent(s);
        dm = std::make_unique<TDM_i>();
        dm->rave_DB.adopt(db, "sqlite");
    }
    void TearDown() override {
        // The module goes first because it uses db, and sqlite3_close refuses to close a
        // connection that still has unfinished statements.
        dm.reset();
        sqlite3_close(db);
    }
    void openQ1(uint8_t kind) {
        ReportKind = kind;
        dm->Q1.close();
        dm->Q1.setSql("select id as doc_id, dt, dz, tm, name from d order by id");
        dm->Q1.open();
    }
    sqlite3 *db = nullptr;
    std::unique_ptr<TDM_i> dm;
};

TEST_F(DataModule, CorrespondentKindShowsDatesAsDayMonthYear) {
    for (int run = 0; run < 2; ++run) { // the second run gets new fields and needs the rule again
        openQ1(0);
        EXPECT_EQ(dm->Q1.fieldByName("dt").displayText(), "14.03.2026");
        EXPECT_EQ(dm->Q1.fieldByName("dz").displayText(), "15.03.2026");
        EXPECT_EQ(dm->Q1.fieldByName("tm").displayText(), "08:15:00"); // time fields keep their text
        dm->Q1.next();
        EXPECT_EQ(dm->Q1.fieldByName("dt").displayText(), ""); // never 30.12.1899
    }
}

TEST_F(DataModule, OtherKindsKeepTheRegionalDefaultText) {
    openQ1(3);
    EXPECT_EQ(dm->Q1.fieldByName("dt").displayText(), "14.03.2026 09:30:00");
    EXPECT_EQ(dm->Q1.fieldByName("dz").displayText(), "15.03.2026");
    // Kind 3 attaches no text handler, so the regional default shows the time as well, which kind
    // 0 drops.
    EXPECT_FALSE(dm->Q1.fieldByName("dt").hasGetText());
}

TEST(DateToText, IgnoresTimeAndRegionAndMissingDates) {
    EXPECT_EQ(DateToText(QDateTime(QDate(2026, 1, 2), QTime(23, 59))), "02.01.2026");
    EXPECT_EQ(DateToText(QDateTime()), "");
}

TEST_F(DataModule, CorrespondentsFollowTheDocumentOnlyOutsideAReport) {
    openQ1(3);
    dm->Q3.open();
    // Document 1 is linked to correspondent 10 and document 2 to 20, so the name shows which
    // document Q3 stands on.
    EXPECT_EQ(dm->Q3.fieldByName("Cor_name").displayText(), "Първи");
    dm->Q1.next();
    EXPECT_EQ(dm->Q3.fieldByName("Cor_name").displayText(), "Втори");
    dm->Q1.first();
    dm->Q1.disableControls(); // as while a report reads Q1
    // Q1 moves to document 2 while Q3 keeps the correspondent of document 1.
    dm->Q1.next();
    EXPECT_EQ(dm->Q3.fieldByName("Cor_name").displayText(), "Първи"); // stands still
    dm->Q1.enableControls();
}

TEST_F(DataModule, ConnectionsAndProjectsAreFoundByComponentName) {
    EXPECT_EQ(dm->connectionByName("RvDataSetConnection1"), &dm->RvDataSetConnection1);
    // Component names are matched without regard to case.
    EXPECT_EQ(dm->connectionByName("rvdatasetconnection6"), &dm->RvDataSetConnection6);
    EXPECT_EQ(dm->RvDataSetConnection6.dataSet(), &dm->rxmd4);
    EXPECT_EQ(dm->connectionByName("nothing"), nullptr);
    EXPECT_EQ(dm->projectByName("rav_CorRepU")->templateName(), "cor_repU");
    EXPECT_EQ(dm->projects().size(), 10);
    EXPECT_EQ(dm->rxmd2.fieldCount(), 14);
    EXPECT_EQ(dm->rxmd2.field(13)->name(), "doc_id");
    EXPECT_EQ(TDM_i::componentNames().size(), 36);
}

} // namespace
