// The PostgreSQL driver on the test cluster: what a column of each type
// becomes, parameters and nulls, and the cancel of a running statement.
#include "pg_fixture.h"

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/datasource.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlquery.h"
#include "platform/settings/settings.h"

#include <QElapsedTimer>

using namespace pr::db;

namespace {

class PgDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ok());
        conn = adoptPostgres(db.conn);
        raw = conn.get();
    }
    // q opened on sql, with the given parameters.
    void open(SqlQuery &q, const QString &sql) {
        q.setSql(sql);
        q.open();
    }
    PgDatabase db;
    std::unique_ptr<Connection> conn;
    Connection *raw = nullptr;
};

TEST_F(PgDriver, ColumnTypesGiveTheFieldTypeSizeAndValue) {
    ASSERT_TRUE(db.exec(
        "create table t (i2 smallint, i4 integer, i8 bigint, n numeric(10,2), f4 real, f8 double precision,"
        " b boolean, tx text, vc varchar(45), vn varchar, ch char(3), d date, ts timestamp(3), t6 timestamp,"
        " tz timestamptz, tm time, by bytea, iv interval);"
        "insert into t values (-2, 4, 9007199254740993, 1234.56, 0.5, 2.25, true, 'Бележка', 'Община',"
        " 'x', 'ab', '2026-03-14', '2026-03-14 09:30:15.250', '2026-03-14 09:30:15.123456',"
        " '2026-03-14 08:30:00+00', '23:05:01', '\\x00ff41', '1 day'),"
        " (null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null)"));
    ASSERT_TRUE(db.exec("set timezone = 'Europe/Sofia'"));
    SqlQuery q("q", &raw);
    open(q, "select * from t");
    struct Case { const char *name; FieldType type; int size; QVariant value; };
    const QDateTime zoned = QDateTime(QDate(2026, 3, 14), QTime(8, 30), Qt::UTC).toLocalTime();
    const Case cases[] = {
        {"i2", FieldType::Integer, 0, qint64(-2)},
        {"i4", FieldType::Integer, 0, qint64(4)},
        {"i8", FieldType::Integer, 0, qint64(9007199254740993LL)},
        {"n", FieldType::Float, 0, 1234.56},
        {"f4", FieldType::Float, 0, 0.5},
        {"f8", FieldType::Float, 0, 2.25},
        {"b", FieldType::Boolean, 0, true},
        {"tx", FieldType::Memo, 0, QString::fromUtf8("Бележка")},
        {"vc", FieldType::Text, 45, QString::fromUtf8("Община")},
        {"vn", FieldType::Text, 0, QString("x")},
        {"ch", FieldType::Text, 3, QString("ab ")},
        {"d", FieldType::Date, 0, QDate(2026, 3, 14)},
        {"ts", FieldType::DateTime, 0, wallClock(QDate(2026, 3, 14), QTime(9, 30, 15, 250))},
        {"t6", FieldType::DateTime, 0, wallClock(QDate(2026, 3, 14), QTime(9, 30, 15, 123))},
        {"tz", FieldType::DateTime, 0, zoned},
        {"tm", FieldType::Time, 0, QTime(23, 5, 1)},
        {"by", FieldType::Blob, 0, QByteArray("\x00\xff" "A", 3)},
        {"iv", FieldType::Text, 0, QString("1 day")},
    };
    ASSERT_EQ(q.fieldCount(), int(std::size(cases)));
    q.first();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Field &f = q.fieldByName(c.name);
        EXPECT_EQ(fieldTypeName(f.type()), fieldTypeName(c.type));
        EXPECT_EQ(f.size(), c.size);
        EXPECT_EQ(f.value(), c.value) << f.value().toString().toStdString();
    }
    q.next();
    for (const Case &c : cases)
        EXPECT_TRUE(q.fieldByName(c.name).isNull()) << c.name;
}

TEST_F(PgDriver, ParametersTravelAsValuesAndNullsStayNull) {
    SqlQuery q("q", &raw);
    // Quotes, comments, casts and dollar quotes hold no parameter.
    q.setSql("select :Num::int + 1 as n, :txt as t, :when::date as d, :nothing::text as z, -- :nope\n"
             "':nope' as lit, $$ :nope $$ as dq, E'\\' :nope' as e, :num * 2 as again");
    q.setParam("num", 41);
    q.setParam("TXT", QString::fromUtf8("о'Брайън; drop table x"));
    q.setParam("when", QDate(2026, 2, 28));
    q.setParam("nothing", QVariant());
    q.open();
    q.first();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 42);
    EXPECT_EQ(q.fieldByName("t").asString(), QString::fromUtf8("о'Брайън; drop table x"));
    EXPECT_EQ(q.fieldByName("d").value(), QVariant(QDate(2026, 2, 28)));
    EXPECT_TRUE(q.fieldByName("z").isNull());
    EXPECT_EQ(q.fieldByName("lit").asString(), ":nope");
    EXPECT_EQ(q.fieldByName("dq").asString(), " :nope ");
    EXPECT_EQ(q.fieldByName("e").asString(), "' :nope");
    EXPECT_EQ(q.fieldByName("again").asInteger(), 82);

    SqlQuery missing("missing", &raw);
    missing.setSql("select :absent");
    try {
        missing.open();
        ADD_FAILURE() << "a parameter without a value ran";
    } catch (const pr::DbError &e) {
        EXPECT_STREQ(e.what(), "the query uses the parameter :absent, which this report does not fill");
    }
    // A marker by number is named as such, not as the server's bind message;
    // inside a text or a dollar quote it is no marker.
    for (const char *sql : {"select $1", "select 1 where 2 = $2 or $1 is null", " ;", ""}) {
        SqlQuery marked("marked", &raw);
        marked.setSql(sql);
        try {
            marked.open();
            ADD_FAILURE() << sql << " ran";
        } catch (const pr::DbError &e) {
            const QString expected = *sql && std::string(sql) != " ;"
                                         ? QStringLiteral("the query uses the parameter marker $%1, which nothing fills")
                                               .arg(std::string(sql) == "select $1" ? 1 : 2)
                                         : QStringLiteral("the query text is empty");
            EXPECT_TRUE(e.message().startsWith(expected)) << e.what();
        }
    }
    SqlQuery quoted("quoted", &raw);
    quoted.setSql("select '$1' a, $$ $2 $$ b");
    quoted.open();
    EXPECT_EQ(quoted.fieldByName("a").asString(), "$1");
    EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_IDLE);
}

TEST_F(PgDriver, TheHostsSessionSettingsComeBackUnchanged) {
    // A Bulgarian host's session: its own code page and date style.
    ASSERT_TRUE(db.exec("set client_encoding = 'WIN1251'; set datestyle = 'German'"));
    SqlQuery q("q", &raw);
    open(q, QString::fromUtf8("select date '2026-03-14' as d, 'Съд' as t"));
    q.first();
    EXPECT_EQ(q.fieldByName("d").value(), QVariant(QDate(2026, 3, 14)));
    EXPECT_EQ(q.fieldByName("t").asString(), QString::fromUtf8("Съд"));
    EXPECT_EQ(db.column("show client_encoding") + db.column("show datestyle") + db.column("show transaction_read_only"),
              "WIN1251|German, DMY|off|");
}

TEST_F(PgDriver, ACancelStopsTheStatementAndTheConnectionGoesOn) {
    QElapsedTimer t;
    t.start();
    pr::cancel::Scope scope([&] { return t.elapsed() > 200; });
    SqlQuery q("q", &raw);
    q.setSql("select pg_sleep(20)");
    EXPECT_THROW(q.open(), pr::CancelledError);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_IDLE);
    EXPECT_EQ(db.column("select 7"), "7|");
}

TEST_F(PgDriver, AStatementPreparedWhenACancelCameGoesAtTheEndOfTheCall) {
    // Cancelled at once, the answer to the prepare is never read; later, the
    // statement is known to be there.
    for (const int after : {0, 200}) {
        SCOPED_TRACE(after);
        SqlQuery q("q", &raw);
        q.setSql("select pg_sleep(:s)");
        q.setParam("s", 0.0);
        q.open(); // the first run: not prepared yet
        QElapsedTimer t;
        t.start();
        {
            // The second run prepares the text and is cancelled.
            pr::cancel::Scope scope([&] { return t.elapsed() >= after; });
            q.close();
            q.setParam("s", 20.0);
            EXPECT_THROW(q.open(), pr::CancelledError);
        }
        EXPECT_LT(t.elapsed(), 5000);
        conn->endCall();
        EXPECT_EQ(db.column("select count(*) from pg_prepared_statements"), "0|");
        EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_IDLE);
    }
}

TEST_F(PgDriver, AResultPastTheRowLimitStopsTheStatementOnTheServer) {
    const pr::settings::Settings saved = pr::settings::current();
    pr::settings::Settings limited = saved;
    limited.maxRows = 1000;
    pr::settings::setCurrent(limited);
    SqlQuery q("q", &raw);
    // Tens of millions of rows, streamed as they are made: only a cancel ends it soon.
    q.setSql("select 1 as one from pg_class a, pg_class b, pg_class c");
    QElapsedTimer t;
    t.start();
    try {
        q.open();
        ADD_FAILURE() << "the limit did not hold";
    } catch (const pr::DbError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("MaxRows")) << e.what();
    }
    pr::settings::setCurrent(saved);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_IDLE);
    EXPECT_EQ(db.column("select 7"), "7|");
}

TEST_F(PgDriver, AFailingStatementSaysWhyAndLeavesTheConnectionUsable) {
    SqlQuery q("q", &raw);
    q.setSql("select * from no_such_table");
    try {
        q.open();
        ADD_FAILURE() << "ran";
    } catch (const pr::DbError &e) {
        EXPECT_STREQ(e.what(), "relation \"no_such_table\" does not exist");
    }
    EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_IDLE);
    open(q, "select 1 as one");
    EXPECT_EQ(q.recordCount(), 1);
}

// Within a print call the read-only transaction (or savepoint) of its first
// statement serves the next ones; a failing statement ends it and the next
// opens anew. It goes before the host's own code runs and with the call, so
// the host can write then; a server that ends idle transactions gets one
// per statement.
TEST_F(PgDriver, ACallsStatementsShareOneReadOnlyTransaction) {
    struct Case { const char *what; const char *host; PGTransactionStatusType between; };
    const Case cases[] = {
        {"no host transaction", "", PQTRANS_INTRANS},
        {"in the host's transaction", "begin; insert into t values (9)", PQTRANS_INTRANS},
        {"idle transactions ended", "set idle_in_transaction_session_timeout = '10min'", PQTRANS_IDLE},
    };
    ASSERT_TRUE(db.exec("create table t(x integer)"));
    const auto rows = [&](const char *sql) {
        SqlQuery q("q", &raw);
        open(q, QString::fromLatin1(sql));
        return q.recordCount();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.host)
            ASSERT_TRUE(db.exec(c.host));
        const PGTransactionStatusType host = PQtransactionStatus(db.conn);
        conn->beginCall();
        EXPECT_EQ(rows("select x from t"), host == PQTRANS_INTRANS ? 1 : 0);
        EXPECT_EQ(PQtransactionStatus(db.conn), c.between);
        EXPECT_EQ(rows("select 1 as one"), 1);
        EXPECT_THROW(rows("select 1 / (one - one) from (select 1 as one) s"), pr::DbError);
        EXPECT_EQ(rows("select 1 as one"), 1);
        EXPECT_EQ(PQtransactionStatus(db.conn), c.between);
        pr::hostturn::yield();
        EXPECT_EQ(PQtransactionStatus(db.conn), host);
        EXPECT_TRUE(db.exec("insert into t values (10)"));
        EXPECT_EQ(rows("select x from t"), host == PQTRANS_INTRANS ? 2 : 1);
        conn->endCall();
        EXPECT_EQ(PQtransactionStatus(db.conn), host);
        EXPECT_TRUE(db.exec("insert into t values (11)"));
        EXPECT_EQ(db.column("show transaction_read_only"), "off|");
        if (host == PQTRANS_INTRANS)
            EXPECT_TRUE(db.exec("commit"));
        EXPECT_EQ(db.column("select count(*) from t"), host == PQTRANS_INTRANS ? "3|" : "2|");
        EXPECT_TRUE(db.exec("reset idle_in_transaction_session_timeout; delete from t"));
    }
}

// Outside a print call each statement in the host's transaction closes what it
// opened before it returns: the host's settings and its right to write are as
// they were, whatever the session's styles (a German one gets ISO dates set
// for the statement and given back).
TEST_F(PgDriver, AStatementOutsideACallGivesTheHostsTransactionBackAsItWas) {
    ASSERT_TRUE(db.exec("create table t(x integer)"));
    for (const char *session : {"set datestyle = 'ISO, YMD'", "set datestyle = 'German'"}) {
        SCOPED_TRACE(session);
        ASSERT_TRUE(db.exec(session));
        const std::string style = db.column("show datestyle");
        ASSERT_TRUE(db.exec("begin; insert into t values (9)"));
        SqlQuery q("q", &raw);
        open(q, QStringLiteral("select x, current_setting('transaction_read_only') ro, current_date d from t"));
        EXPECT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.fieldByName("ro").asString(), "on");
        EXPECT_EQ(PQtransactionStatus(db.conn), PQTRANS_INTRANS);
        EXPECT_EQ(db.column("show transaction_read_only"), "off|");
        EXPECT_EQ(db.column("show datestyle"), style);
        EXPECT_TRUE(db.exec("insert into t values (10)"));
        EXPECT_TRUE(db.exec("commit"));
        EXPECT_EQ(db.column("select count(*) from t"), "2|");
        EXPECT_TRUE(db.exec("delete from t; reset datestyle"));
    }
}

// A detail's runs for its master's next rows go to the server together; each
// open still gets exactly what a run of its own would: its rows, or its
// failure at its own row (and the rows after it go on), nothing fetched under
// other values, in an earlier call or before the host's own code ran.
TEST_F(PgDriver, ADetailGetsItsOwnRowsAlsoWhenItsRunsGoTogether) {
    ASSERT_TRUE(db.exec("create table d(id integer, v text);"
                        "insert into d select i, 'v' || i from generate_series(1, 60) i"));
    for (const bool hostTransaction : {false, true}) {
        SCOPED_TRACE(hostTransaction ? "in the host's transaction" : "no host transaction");
        ASSERT_TRUE(db.exec("update d set v = 'v' || id"));
        if (hostTransaction)
            ASSERT_TRUE(db.exec("begin"));
        SqlQuery master("m", &raw);
        master.setSql("select id from d order by id");
        DataSource src("src", &master);
        SqlQuery detail("d", &raw);
        detail.setSql("select v || :tag as v, 10 / (id - 37) as x from d where id = :id");
        detail.setParam("tag", "a");
        detail.setDataSource(&src);
        conn->beginCall();
        master.open();
        detail.open();
        for (int id = 1;; ++id) {
            SCOPED_TRACE(id);
            const QString letter = id > 45 ? "x" : id > 30 ? "w" : "v", tag = id > 20 ? "b" : "a";
            EXPECT_EQ(detail.fieldByName("v").asString(), letter + QString::number(id) + tag);
            if (id == 60)
                break;
            if (id == 20)
                detail.setParam("tag", "b");
            if (id == 30) {
                // The host changes its data between two calls.
                conn->endCall();
                ASSERT_TRUE(db.exec("update d set v = 'w' || id"));
                conn->beginCall();
            }
            if (id == 45) {
                // The host changes its data in its turn within the call.
                pr::hostturn::yield();
                ASSERT_TRUE(db.exec("update d set v = 'x' || id"));
            }
            if (id == 36) {
                try {
                    master.next();
                    ADD_FAILURE() << "row 37 did not fail";
                } catch (const pr::DbError &e) {
                    EXPECT_STREQ(e.what(), "division by zero");
                }
                EXPECT_FALSE(detail.active());
                ++id;
                master.next();
                detail.open();
                continue;
            }
            master.next();
        }
        conn->endCall();
        EXPECT_EQ(PQtransactionStatus(db.conn), hostTransaction ? PQTRANS_INTRANS : PQTRANS_IDLE);
        if (hostTransaction)
            ASSERT_TRUE(db.exec("commit"));
    }
}

} // namespace
