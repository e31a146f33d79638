// The sample registry carries what the signature sheet needs: files with
// signatures, and a host's list of them that reads back row for row.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "reports/other/signaturelist.h"
#include "sample.h"

// First the stored rows are checked against the files they belong to, then the list for one file
// goes through the parser and is compared with the database.
TEST(SampleSignatures, SignedFilesGiveAListThatReadsBackRowForRow) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    pr::sample::createSchema(db);
    pr::sample::generate(db, 200);
    // A query that fails or gives no row returns -1, which can't be mistaken for the 0 that the
    // checks below expect.
    auto count = [db](const char *sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    // Every file noted as signed carries signatures; only current versions do.
    EXPECT_EQ(count("select count(*) from ftp_storage f where f.ftps_ver = 0 and f.ftps_UNote = 'Подписан с КЕП' and "
                    "not exists (select 1 from ftp_signatures s where s.ftps_id = f.ftps_id and s.FTPS_num = f.FTPS_num)"),
              0);
    EXPECT_EQ(count("select count(*) from ftp_signatures s where not exists (select 1 from ftp_storage f where "
                    "f.ftps_id = s.ftps_id and f.FTPS_num = s.FTPS_num and f.ftps_org_num = s.ftps_org_num and "
                    "f.ftps_ver = 0)"),
              0);
    // Files with several signatures must exist, or the comparison below would never go past the
    // first row of a list.
    EXPECT_GT(count("select count(*) from (select 1 from ftp_signatures group by ftps_id, FTPS_num having count(*) > 1)"),
              0);

    sqlite3_stmt *st = nullptr;
    // Takes the file with the most signatures, which tests the numbering of the keys furthest.
    // max() just picks one name out of the group to look for later.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select ftps_id, FTPS_num, ftps_org_num, count(*), max(sig_person) from "
                                     "ftp_signatures group by 1, 2, 3 order by 4 desc limit 1",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int id = sqlite3_column_int(st, 0), num = sqlite3_column_int(st, 1), org = sqlite3_column_int(st, 2);
    const int rows = sqlite3_column_int(st, 3);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into a
    // QString first.
    const QString someone = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 4)));
    sqlite3_finalize(st);
    const auto list = pr::orv::parseSignatureList(pr::sample::signatureList(db, id, num, org));
    EXPECT_EQ(list.signatureCount(), rows);
    // A signature takes four lines, so three of them would give 12.
    EXPECT_EQ(list.lineCount, 4 * rows);
    bool found = false;
    // The name may stand under any number from N1 to the last, because the query says nothing
    // about its place in the list.
    for (int i = 1; i <= rows; ++i)
        found = found || list.value(QStringLiteral("N%1").arg(i)) == someone;
    EXPECT_TRUE(found);
    // No document has the number -1, and a file without signatures gives an empty list.
    EXPECT_EQ(pr::sample::signatureList(db, -1, 1, 0), "");
    sqlite3_close(db);
}
