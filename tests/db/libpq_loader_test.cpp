// The driver's libpq, loaded at its first use: a library missing or too old
// gives an error a user can act on, and the real one answers through the table.
#include <gtest/gtest.h>

#include "platform/common/error.h"
#include "platform/db/libpq_loader.h"

using pr::db::loadLibPq;

namespace {

QString loadError(const char *soname) {
    try {
        loadLibPq(soname);
    } catch (const pr::DbError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(LibPqLoader, ALibraryThatCannotBeLoadedIsNamedWithItsPackage) {
    const QString msg = loadError("libpq-absent.so.5");
    EXPECT_TRUE(msg.contains("libpq-absent.so.5 cannot be loaded")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("libpq5")) << msg.toStdString();
}

TEST(LibPqLoader, ALibraryWithoutTheFunctionsNamesTheFirstMissing) {
    // Loadable, but no libpq.
    const QString msg = loadError("libsqlite3.so.0");
    EXPECT_TRUE(msg.contains("has no function PQcancel")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("libpq5")) << msg.toStdString();
}

TEST(LibPqLoader, TheInstalledLibraryAnswersThroughTheTable) {
    const pr::db::LibPq &lib = pr::db::libpq();
    EXPECT_EQ(&lib, &pr::db::libpq()); // loaded once
    EXPECT_EQ(PQstatus(nullptr), CONNECTION_BAD);
    EXPECT_EQ(PQresultStatus(nullptr), PGRES_FATAL_ERROR);
}
