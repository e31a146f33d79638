// Queries over an adopted SQLite handle: field types, parameters, errors,
// master-detail links and the handle's ownership.
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/db/datasource.h"
#include "platform/db/isodatetime.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/sqlquery.h"
#include "platform/settings/settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace pr::db;

namespace {

// Runs queries against an in-memory SQLite database that the fixture opens itself and lends to the
// connection, as a host program would. SetUp fills the tables, adopts the handle and keeps a raw
// pointer to the connection, whose address each query receives. The tests follow a query from its
// text and parameters through open to typed fields, and check errors, master-detail links, limits,
// cancelling and statements kept between runs. The connection does not own the handle, so TearDown
// drops the connection first and then closes the handle itself.
class SqliteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        // Document 1 has every column filled. Document 2 has nulls and an empty text as its
        // date-time, and document 3 has a date-time without a time and a time without seconds.
        // Many tests rely on these rows and on there being three documents and three names.
        exec(R"(
            create table documents (doc_id integer primary key, doc_idtxt varchar(30), doc_about text,
                                    doc_dtzav date, doc_dtclose datetime, doc_time time, doc_price numeric(10,2),
                                    doc_scan blob, doc_flag boolean);
            create table doccor (dc_docid integer, dc_corid integer);
            create table coresp (cor_id integer, cor_name varchar(100));
            insert into documents values (1, '1-100', 'first', '2024-03-05', '2024-03-05 14:30:05', '09:05:07',
                                          12.5, x'0102', 1);
            insert into documents values (2, '2-200', 'second', null, '', null, null, null, 0);
            insert into documents values (3, '3-300', 'third', '2024-12-31', '2024-12-31', '23:59', 3, null, null);
            insert into coresp values (10, 'Иванов'), (11, 'Петров'), (12, 'Георгиев');
            insert into doccor values (1, 10), (1, 11), (2, 12);
        )");
        conn_ = adoptSqlite(db_);
        raw_ = conn_.get();
    }
    void TearDown() override {
        // The order matters: sqlite3_close refuses to close a handle that still has prepared
        // statements, and the connection keeps some between runs. A test may have reset conn_
        // already, in which case this does nothing.
        conn_.reset();
        sqlite3_close(db_);
    }
    // Works on the host's handle directly, past the connection, and takes several statements in
    // one text, which SqlQuery refuses. The tests use it to change data and schema behind the
    // connection's back.
    void exec(const char *sql) {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    // A table name cannot be a bound parameter, so it is put into the text; pass fixed names only.
    // The count runs as a query over the same connection, so after a failure it also shows that
    // the connection still works.
    int count(const char *table) {
        SqlQuery q("count", &raw_);
        q.setSql(QStringLiteral("select count(*) n from %1").arg(QString::fromLatin1(table)));
        q.open();
        return int(q.fieldByName("n").asInteger());
    }

    sqlite3 *db_ = nullptr;
    std::unique_ptr<Connection> conn_;
    // Queries are given the address of this member, so it has to outlive them.
    Connection *raw_ = nullptr;
};

} // namespace

TEST(DeclaredType, MapsToFieldTypeAndSize) {
    struct Case { const char *decl; FieldType type; int size; };
    // Letter case does not matter. Only text types report a length: VARCHAR(50) gives 50, while
    // NUMERIC(10,2) gives Float with size 0. TEXT has no length and becomes a memo.
    const Case cases[] = {
        {"DATE", FieldType::Date, 0},          {"date", FieldType::Date, 0},
        {"DATETIME", FieldType::DateTime, 0},  {"TIMESTAMP", FieldType::DateTime, 0},
        {"timestamp without time zone", FieldType::DateTime, 0},
        {"TIME", FieldType::Time, 0},          {"INTEGER", FieldType::Integer, 0},
        {"BIGINT", FieldType::Integer, 0},     {"int4", FieldType::Integer, 0},
        {"REAL", FieldType::Float, 0},         {"DOUBLE PRECISION", FieldType::Float, 0},
        {"NUMERIC(10,2)", FieldType::Float, 0}, {"decimal", FieldType::Float, 0},
        {"FLOAT", FieldType::Float, 0},        {"VARCHAR(50)", FieldType::Text, 50},
        {"char(2)", FieldType::Text, 2},       {"character varying(200)", FieldType::Text, 200},
        {"TEXT", FieldType::Memo, 0},          {"MEMO", FieldType::Memo, 0},
        {"CLOB", FieldType::Memo, 0},          {"BLOB", FieldType::Blob, 0},
        {"bytea", FieldType::Blob, 0},         {"GRAPHIC", FieldType::Graphic, 0},
        {"IMAGE", FieldType::Graphic, 0},      {"BOOLEAN", FieldType::Boolean, 0},
        {"", FieldType::Unknown, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 so that the check also proves that a size of 0 is really written for types
        // without a length.
        int size = -1;
        EXPECT_EQ(fieldTypeFromDeclared(QString::fromLatin1(c.decl), &size), c.type) << c.decl;
        EXPECT_EQ(size, c.size) << c.decl;
    }
}

TEST_F(SqliteFixture, FieldsTakeTheDeclaredTypesAndNativeValues) {
    SqlQuery q("Q1", &raw_);
    // The last four columns are expressions, for which SQLite has no declared type. For document 1
    // they give 1 * 2 = 2, 12.5 / 4 = 3.125, a text and null.
    q.setSql("select doc_id, doc_idtxt, doc_about, doc_dtzav, doc_dtclose, doc_time, doc_price, doc_scan, doc_flag,\n"
             "  doc_id * 2 twice, doc_price / 4 quarter, upper(doc_idtxt) up, null empty_col\n"
             "from documents order by doc_id");
    q.open();
    ASSERT_EQ(q.recordCount(), 3);
    struct Expect { const char *name; FieldType type; int size; QVariant first; };
    const Expect expected[] = {
        {"doc_id", FieldType::Integer, 0, qint64(1)},
        {"doc_idtxt", FieldType::Text, 30, QString("1-100")},
        {"doc_about", FieldType::Memo, 0, QString("first")},
        {"doc_dtzav", FieldType::Date, 0, QDate(2024, 3, 5)},
        {"doc_dtclose", FieldType::DateTime, 0, QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5))},
        {"doc_time", FieldType::Time, 0, QTime(9, 5, 7)},
        {"doc_price", FieldType::Float, 0, 12.5},
        {"doc_scan", FieldType::Blob, 0, QByteArray("\x01\x02", 2)},
        {"doc_flag", FieldType::Boolean, 0, true},
        // no declared type: the value's storage class
        {"twice", FieldType::Integer, 0, qint64(2)},
        {"quarter", FieldType::Float, 0, 3.125},
        {"up", FieldType::Text, 0, QString("1-100")},
        {"empty_col", FieldType::Text, 0, QVariant()},
    };
    ASSERT_EQ(q.fieldCount(), int(std::size(expected)));
    q.first();
    for (const Expect &e : expected) {
        // The lookup uses the upper-case name, while name() must still give the spelling of the
        // select list.
        const Field &f = q.fieldByName(QString::fromLatin1(e.name).toUpper());
        EXPECT_EQ(f.name(), QString::fromLatin1(e.name));
        EXPECT_EQ(f.type(), e.type) << e.name;
        EXPECT_EQ(f.size(), e.size) << e.name;
        EXPECT_EQ(f.value(), e.first) << e.name;
    }
}

TEST_F(SqliteFixture, NullAndEmptyDatesAreNull) {
    pr::settings::Settings s;
    s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(u',')};
    pr::settings::setCurrent(s);
    SqlQuery q("Q1", &raw_);
    q.setSql("select doc_dtzav, doc_dtclose, doc_time from documents order by doc_id");
    q.open();
    // open leaves the cursor on the first row, so one step reaches document 2.
    q.next(); // document 2: null date, '' date-time, null time
    for (int i = 0; i < q.fieldCount(); ++i) {
        EXPECT_TRUE(q.field(i)->isNull()) << q.field(i)->name().toStdString();
        EXPECT_EQ(q.field(i)->displayText(), QString());
        EXPECT_FALSE(q.field(i)->asDateTime().isValid());
    }
    q.next(); // document 3: a date-time at midnight, a time without seconds
    // The stored '2024-12-31' becomes midnight, and midnight is shown as a date alone. The time
    // '23:59' gets zero seconds, which the long time format prints.
    EXPECT_EQ(q.fieldByName("doc_dtclose").displayText(), QStringLiteral("31.12.2024"));
    EXPECT_EQ(q.fieldByName("doc_time").displayText(), QStringLiteral("23:59:00"));
    q.first();
    EXPECT_EQ(q.fieldByName("doc_dtclose").displayText(), QStringLiteral("05.03.2024 14:30:05"));
}

TEST_F(SqliteFixture, ParametersAreBoundByValueNeverSpliced) {
    const QString hostile = QStringLiteral("x'); drop table documents; --");
    // The quote is doubled for the SQL literal, so the stored name is exactly the text in hostile.
    // Spliced into the query, its quote would end the literal; bound, it simply matches row 99.
    exec("insert into coresp values (99, 'x''); drop table documents; --')");
    SqlQuery q("Q2", &raw_);
    q.addSql("select cor_id from coresp");
    q.addSql("where cor_name = :Name or cor_id = :id");
    // Names come in the order of the text, spelled as written there and without the colon.
    EXPECT_EQ(q.paramNames(), (QStringList{"Name", "id"}));
    q.setParam("name", hostile); // the name matches without regard to case
    // A null that was set counts as a value and is bound. cor_id = null is true for no row, so
    // only the name can match and one row is left.
    q.setParam("ID", QVariant());
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("cor_id").asInteger(), 99);
    EXPECT_EQ(q.sql(), QStringLiteral("select cor_id from coresp\nwhere cor_name = :Name or cor_id = :id"));
    EXPECT_EQ(count("documents"), 3);

    // Dates are bound as the ISO text they are stored as.
    q.setSql("select doc_id from documents where doc_dtzav = :d");
    q.setParam("d", QDate(2024, 12, 31));
    q.open();
    EXPECT_EQ(q.fieldByName("doc_id").asInteger(), 3);

    q.setSql("select doc_id from documents where doc_id = :never_set");
    // Unlike the null set above, a parameter that was given no value makes open fail.
    EXPECT_THROW(q.open(), pr::DbError);
    EXPECT_FALSE(q.active());
}

TEST_F(SqliteFixture, FailuresCarrySqliteMessages) {
    struct Case { const char *sql; const char *message; };
    const Case cases[] = {
        {"select * from no_table", "no such table: no_table"},
        {"select adt2str(doc_dtzav) from documents", "no such function: adt2str"},
        {"selec doc_id from documents", "syntax error"},
        {"select no_column from documents", "no such column: no_column"},
        {"", "the query text is empty"},
        {" -- nothing\n ;", "the query text is empty"},
        // Markers no report fills, named as such.
        {"select ?", "the query uses the parameter marker ?, which nothing fills"},
        {"select ?1", "the query uses the parameter marker ?1, which nothing fills"},
        {"select $1", "the query uses the parameter marker $1, which nothing fills"},
        {"select :x", "the query uses the parameter :x, which this report does not fill"},
    };
    SqlQuery q("Q1", &raw_);
    for (const Case &c : cases) {
        q.setSql(QString::fromLatin1(c.sql));
        try {
            q.open();
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const pr::DbError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.message))) << e.what();
        }
        EXPECT_FALSE(q.active());
        EXPECT_EQ(q.fieldCount(), 0);
    }
}

TEST_F(SqliteFixture, OnlyOneStatementRunsWithBlanksCommentsAndOneSemicolonAround) {
    // Blanks and comments may stand before and after the statement. The last text opens a comment
    // and never ends it, which SQLite accepts as running to the end of the input.
    const char *accepted[] = {
        "select doc_id from documents where doc_id = 1;",
        "-- the first\n/* document */ select doc_id from documents where doc_id = 1 ; -- done\n",
        "\n  WITH d AS (select doc_id from documents) select doc_id from d where doc_id = 1 /* unterminated",
    };
    SqlQuery q("Q1", &raw_);
    for (const char *sql : accepted) {
        q.setSql(QString::fromLatin1(sql));
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << sql;
        q.close();
    }
    // What follows the first statement is refused with it: nothing of the text runs.
    for (const char *sql : {"select doc_id from documents where doc_id = 1; delete from documents; drop table coresp",
                            "select doc_id from documents;;", "select 1; -- x\n select 2"}) {
        q.setSql(QString::fromLatin1(sql));
        try {
            q.open();
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const pr::DbError &e) {
            // The full message is compared with the constant. A second semicolon is already too
            // much, even with nothing after it.
            EXPECT_EQ(e.message(), QLatin1String(pr::db::kNotOneReadOnlyStatement)) << sql;
        }
    }
    // The first refused text would have deleted the documents and dropped coresp; both counts show
    // that neither part ran.
    EXPECT_EQ(count("documents"), 3);
    EXPECT_EQ(count("coresp"), 3);
}

TEST_F(SqliteFixture, FieldsAndTheirHandlersAreDiscardedOnClose) {
    SqlQuery q("Q1", &raw_);
    q.setSql("select doc_id, doc_idtxt from documents order by doc_id");
    int opened = 0;
    // Fires on each open: the count reaches 2 after the reopening below, before the third open.
    q.afterOpen = [&](DataSet &ds) {
        ++opened;
        EXPECT_EQ(ds.recNo(), 0); // rows are there when after-open runs
    };
    q.open();
    // The handler belongs to the field object, and close discards that object. Whoever installs
    // handlers has to do so again after every open, and must not keep a Field reference across a
    // close.
    q.fieldByName("doc_idtxt").setOnGetText([](const Field &f, bool) { return "№ " + f.asString(); });
    EXPECT_EQ(q.fieldByName("doc_idtxt").displayText(), QStringLiteral("№ 1-100"));
    q.close();
    EXPECT_EQ(q.fieldCount(), 0);
    EXPECT_EQ(q.findField("doc_idtxt"), nullptr);
    q.open();
    EXPECT_FALSE(q.fieldByName("doc_idtxt").hasGetText());
    EXPECT_EQ(q.fieldByName("doc_idtxt").displayText(), QStringLiteral("1-100"));
    EXPECT_EQ(opened, 2);
    // New text closes the query; the next open makes the new fields.
    q.setSql("select doc_about from documents");
    EXPECT_FALSE(q.active());
    q.open();
    EXPECT_EQ(q.fieldNames(), QStringList{"doc_about"});
}

TEST_F(SqliteFixture, DetailFollowsMasterOnlyWhileControlsAreEnabled) {
    SqlQuery q1("Q1", &raw_);
    q1.setSql("select DOC_ID from documents order by doc_id");
    // Declared between the two queries, so it is destroyed after the detail that points at it and
    // before the master it points at.
    DataSource ds1("DataSource1", &q1);
    SqlQuery q3("Q3", &raw_);
    q3.setSql("select Cor_name from coresp\ninner join doccor on cor_id = dc_corid\nwhere\nDC_DocId  = :Doc_Id\n"
              "order by cor_id");
    // The link supplies :Doc_Id from the master's current row, with no setParam call. The master's
    // field is DOC_ID, so the names are matched without regard to case.
    q3.setDataSource(&ds1);
    int scrolls = 0;
    q1.afterScroll = [&](DataSet &) { ++scrolls; };

    // The master is opened first, so that the detail finds a current row to take its parameter
    // from.
    q1.open();
    q3.open();
    // Moves only the detail's cursor and starts from its first row each time, so calling it again
    // does not disturb the master.
    auto names = [&] {
        QStringList out;
        for (q3.first(); !q3.eof(); q3.next())
            out << q3.fieldByName("cor_name").asString();
        return out;
    };
    // Document 1 is linked to names 10 and 11, document 2 only to 12. The detail is refreshed by
    // moving the master alone; q3 is not reopened here.
    EXPECT_EQ(names(), (QStringList{"Иванов", "Петров"}));
    q1.next();
    EXPECT_EQ(names(), QStringList{"Георгиев"});

    q1.disableControls(); // as while a report reads Q1
    // The master is back on document 1, yet the detail must still hold the row of document 2.
    q1.first();
    EXPECT_EQ(names(), QStringList{"Георгиев"});
    q1.moveTo(2);
    q1.moveTo(0);
    EXPECT_EQ(names(), QStringList{"Георгиев"});
    q1.enableControls(); // catches up with the master's current row
    EXPECT_EQ(names(), (QStringList{"Иванов", "Петров"}));
    // The four moves are next, first, moveTo(2) and moveTo(0). The check is "at least" because
    // opening may add a call of its own.
    EXPECT_GE(scrolls, 4); // after-scroll fires whether or not controls are enabled

    // Without its source the detail keeps the rows it has: the master moves to document 2 and the
    // names of document 1 stay.
    q3.setDataSource(nullptr);
    q1.next();
    EXPECT_EQ(names(), (QStringList{"Иванов", "Петров"}));
}

TEST_F(SqliteFixture, HostHandleStaysOpenAfterDetach) {
    SqlQuery q("Q1", &raw_);
    q.setSql("select doc_id from documents");
    q.open();
    // Detached while the query is open. Closing it afterwards must still work, and only a new open
    // is refused.
    conn_->detach();
    EXPECT_FALSE(conn_->attached());
    q.close();
    EXPECT_THROW(q.open(), pr::DbError);
    conn_.reset(); // destroying the connection does not close the host's handle either
    raw_ = nullptr;
    // Asks the handle through the SQLite interface itself, since no connection is left.
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "select count(*) from documents", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    // The statement has to be finalized here, or the close in TearDown would be refused.
    sqlite3_finalize(st);
    EXPECT_THROW(adoptSqlite(nullptr), pr::DbError);
}

// Where the clocks skip midnight (daylight saving starting at 00:00), a date
// and a zone-less midnight stay the dates they are, not missing values.
TEST_F(SqliteFixture, DatesSurviveAMidnightClockChange) {
    // A null array means the variable was not set, which differs from set but empty. The restore
    // below uses this to choose between removing it and writing it back.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo"); // clocks went from 00:00 to 01:00 on 2018-11-04
    tzset();
    // Both values fall on a local midnight that does not exist in this zone, so a conversion
    // through local time could yield an invalid or shifted result.
    exec("insert into documents (doc_id, doc_dtzav, doc_dtclose) values (9, '2018-11-04', '2018-11-04 00:00:00')");
    SqlQuery q("Q", &raw_);
    q.setSql("select doc_dtzav, doc_dtclose from documents where doc_id = 9");
    q.open();
    // The values are taken while the zone is in force, and the old zone is put back before the
    // checks.
    const QDateTime date = q.fieldByName("doc_dtzav").asDateTime();
    const QDateTime stamp = q.fieldByName("doc_dtclose").asDateTime();
    const QDate ordinary = parseIsoDateTime("2018-11-05").date();
    if (oldTz.isNull()) qunsetenv("TZ"); else qputenv("TZ", oldTz);
    tzset();
    EXPECT_TRUE(date.isValid());
    EXPECT_EQ(date.date(), QDate(2018, 11, 4));
    EXPECT_EQ(stamp.date(), QDate(2018, 11, 4));
    EXPECT_EQ(stamp.time(), QTime(0, 0));
    EXPECT_EQ(ordinary, QDate(2018, 11, 5));
}

// Local readings come with the offset the clocks had at them, across both
// daylight-saving changes within one call, and follow a TZ the host sets
// meanwhile without telling the C library (no tzset).
TEST_F(SqliteFixture, LocalReadingsFollowClockChangesAndTheHostsTZ) {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Sofia"); // 2024-03-31 03:00 -> 04:00, 2024-10-27 04:00 -> 03:00
    struct Case { const char *stamp; int offset; bool asQt; };
    const Case cases[] = {
        {"2024-03-31 02:30:00", 7200, true},
        {"2024-03-31 03:30:00", 7200, false}, // skipped: the offset of noon the day before
        {"2024-03-31 04:30:00", 10800, true},
        {"2024-10-27 02:30:00", 10800, true},
        {"2024-10-27 03:30:00", 10800, false}, // twice: the first
        {"2024-10-27 04:30:00", 7200, true},
        {"2024-07-01 00:00:00", 10800, true},
    };
    for (int i = 0; i < int(std::size(cases)); ++i)
        exec(QStringLiteral("insert into documents (doc_id, doc_dtclose) values (%1, '%2')")
                 .arg(100 + i)
                 .arg(QLatin1String(cases[i].stamp))
                 .toUtf8()
                 .constData());
    raw_->beginCall();
    SqlQuery q("Q", &raw_);
    q.setSql("select doc_dtclose from documents where doc_id >= 100 order by doc_id");
    q.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp);
        const QDateTime wall = QDateTime::fromString(QLatin1String(c.stamp), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QDateTime dt = q.fieldByName("doc_dtclose").asDateTime();
        EXPECT_EQ(dt.date(), wall.date());
        EXPECT_EQ(dt.time(), wall.time());
        EXPECT_EQ(dt.offsetFromUtc(), c.offset);
        if (c.asQt)
            EXPECT_EQ(dt.toMSecsSinceEpoch(), QDateTime(wall.date(), wall.time()).toMSecsSinceEpoch());
        // Stored again, a reading the clocks showed is a wall-clock reading again.
        RowStore again(1);
        again.appendRow({q.fieldByName("doc_dtclose").value()});
        EXPECT_EQ(again.kind(0, 0) == RowStore::Kind::WallClock, c.offset == dt.offsetFromUtc() && c.stamp != cases[1].stamp);
        q.next();
    }
    qputenv("TZ", "Asia/Tokyo");
    q.first();
    EXPECT_EQ(q.fieldByName("doc_dtclose").asDateTime().offsetFromUtc(), 9 * 3600);
    raw_->endCall();
    if (oldTz.isNull()) qunsetenv("TZ"); else qputenv("TZ", oldTz);
    tzset();
}

// A query with no end stops at the row or the memory limit, with the limit's
// name in the message, and the connection stays usable.
TEST_F(SqliteFixture, AnEndlessQueryStopsAtTheLimitItPasses) {
    struct Case { qint64 maxRows, maxMB; const char *sql; const char *named; };
    // A limit of 0 means none, so in each case only the named limit can stop the query. The 500
    // characters a row make the memory limit come soon.
    const Case cases[] = {
        {1000, 0, "with recursive r(n) as (select 1 union all select n + 1 from r) select n from r", "MaxRows"},
        {0, 1, "with recursive r(n) as (select 1 union all select n + 1 from r) select n, printf('%.*c', 500, 'x') from r",
         "MaxResultMB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        pr::settings::Settings s;
        s.maxRows = c.maxRows;
        s.maxResultMB = c.maxMB;
        pr::settings::setCurrent(s);
        SqlQuery q("Q", &raw_);
        q.setSql(QString::fromLatin1(c.sql));
        try {
            q.open();
            ADD_FAILURE() << "no limit stopped the query";
        } catch (const pr::DbError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << e.what();
        }
        EXPECT_FALSE(q.active());
    }
    // Puts the defaults back, so that the count below and later queries do not run under the tiny
    // limits.
    pr::settings::setCurrent(pr::settings::Settings());
    EXPECT_EQ(count("documents"), 3);
}

// The user's cancel interrupts a query that returns no row for ever; the next query runs.
TEST_F(SqliteFixture, CancelInterruptsARunningQuery) {
    int polls = 0;
    {
        // A poll that answers yes once, as a throttled window poll may.
        pr::cancel::Scope cancel([&] { return ++polls == 21; });
        SqlQuery q("Q", &raw_);
        // The count over an endless recursion never delivers a first row. A check made between
        // rows would therefore never run; the statement has to be interrupted while it works.
        q.setSql("with recursive r(n) as (select 1 union all select n + 1 from r) select count(*) from r");
        EXPECT_THROW(q.open(), pr::CancelledError);
    }
    // The poll says yes at call 21 only and no again afterwards, so a single yes must be enough.
    // The scope has ended by now, and the next query runs unaffected.
    EXPECT_GE(polls, 21);
    EXPECT_EQ(count("documents"), 3);
}

// Statements are kept between runs: they follow a schema change, hold no read
// open between runs, and none stays on the host's handle after detach.
TEST_F(SqliteFixture, KeptStatementsFollowTheSchemaAndGoOnDetach) {
    SqlQuery q("Q", &raw_);
    q.setSql("select * from coresp where cor_id = :id");
    // Closes before setting the parameter, which is harmless on the first run, and keeps the text,
    // so the statement can be used again. The result joins the field names and the name found, so
    // one comparison covers both schema and data.
    auto run = [&](qint64 id) {
        q.close();
        q.setParam("id", id);
        q.open();
        return q.fieldNames().join(u',') + u'=' + q.fieldByName("cor_name").asString();
    };
    EXPECT_EQ(run(10), QStringLiteral("cor_id,cor_name=Иванов"));
    EXPECT_EQ(run(11), QStringLiteral("cor_id,cor_name=Петров"));
    // Changed on the host's handle while a statement for "select *" is kept. The next run has to
    // show the new column instead of the old list.
    exec("alter table coresp add column cor_city text");
    EXPECT_EQ(run(12), QStringLiteral("cor_id,cor_name,cor_city=Георгиев"));
    // The query is still open here, yet none of its statements may be in the middle of a read: the
    // rows have already been taken over.
    for (sqlite3_stmt *s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s))
        EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
    // At least one statement must have been kept, otherwise the loop above would have checked
    // nothing.
    EXPECT_NE(sqlite3_next_stmt(db_, nullptr), nullptr);
    conn_->detach();
    // After detach the host can close its handle without being held up by statements it did not
    // prepare.
    EXPECT_EQ(sqlite3_next_stmt(db_, nullptr), nullptr);
}

// A column without a declared type takes its type from the first value it
// holds; with no value at all it is text.
TEST_F(SqliteFixture, UndeclaredColumnsTakeTheTypeOfTheirFirstValue) {
    struct Case { const char *sql; FieldType type; };
    // In the second case document 1 gives null, so document 2 decides with 2 * 1.5 = 3.0, a float.
    // The third case returns no rows and the last only nulls, so both fall back to text.
    const Case cases[] = {
        {"select doc_id + 1 as c from documents order by doc_id", FieldType::Integer},
        {"select case when doc_id = 1 then null else doc_id * 1.5 end as c from documents order by doc_id",
         FieldType::Float},
        {"select doc_id + 1 as c from documents where doc_id > 100", FieldType::Text},
        {"select null as c from documents", FieldType::Text},
    };
    for (const Case &c : cases) {
        SqlQuery q("Q", &raw_);
        q.setSql(QString::fromLatin1(c.sql));
        q.open();
        EXPECT_EQ(q.fieldByName("c").type(), c.type) << c.sql;
    }
}
