// The read-only guard a print call holds on the host's SQLite connection:
// taken by the call's first statement, kept for its next ones, given back
// whenever the host's own code may run between them and when the call ends;
// outside a call, by each statement.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/sqlite_connection.h"
#include "../common/query_only.h"

namespace {

// Called by a statement of the report: the host's code runs inside it.
int g_insideBefore = -1, g_insideAfter = -1;
void yieldsInside(sqlite3_context *ctx, int, sqlite3_value **) {
    auto *db = static_cast<sqlite3 *>(sqlite3_user_data(ctx));
    g_insideBefore = queryOnly(db);
    pr::hostturn::yield();
    g_insideAfter = queryOnly(db);
    sqlite3_result_int(ctx, 1);
}

TEST(CallGuard, HeldAcrossTheCallsStatementsAndGivenBackOnTheHostsTurn) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t(x); insert into t values (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function(db, "yields_inside", 0, SQLITE_UTF8, db, yieldsInside, nullptr, nullptr),
              SQLITE_OK);
    auto conn = pr::db::adoptSqlite(db);
    const auto rows = [&](const char *sql) { return conn->run(QString::fromLatin1(sql), {}).rows.rows(); };

    conn->beginCall();
    EXPECT_EQ(rows("select x from t"), 1);
    EXPECT_EQ(queryOnly(db), 1); // between the call's statements
    EXPECT_EQ(rows("select x from t where x = 1"), 1);

    // A turn of the host's inside a running statement keeps the guard there.
    EXPECT_EQ(rows("select yields_inside()"), 1);
    EXPECT_EQ(g_insideBefore, 1);
    EXPECT_EQ(g_insideAfter, 1);

    // Between statements the host gets its own settings, and can write.
    pr::hostturn::yield();
    EXPECT_EQ(queryOnly(db), 0);
    EXPECT_EQ(sqlite3_exec(db, "insert into t values (2)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(rows("select x from t"), 2); // the next statement takes the guard again
    EXPECT_EQ(queryOnly(db), 1);
    EXPECT_THROW(rows("select x from t; delete from t"), pr::DbError);

    conn->endCall();
    EXPECT_EQ(queryOnly(db), 0);
    // Outside a call the guard goes with each statement.
    EXPECT_EQ(rows("select x from t"), 2);
    EXPECT_EQ(queryOnly(db), 0);
    conn->detach();
    EXPECT_EQ(queryOnly(db), 0);
    conn.reset();
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

} // namespace
