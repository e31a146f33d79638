// Sample registry: schema against the library's own queries, determinism of
// the generator, the states the reports count, adt2str and the host queries.
#include "sample.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// sqlite3_close refuses to close a connection that still has unfinalized statements, so the
// helpers below finalize theirs before the Db goes out of scope.
struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// Each call opens a separate, empty database that vanishes with its handle. The handle is wrapped
// even when opening fails, because SQLite can return one that still has to be closed.
Db openMemory() {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    return Db(db);
}

// The tables must exist before generate() fills them. adt2str is registered per connection, so
// every registry needs its own call before a query that uses the function is prepared.
Db registry(int documents, uint32_t seed = 20261222) {
    Db db = openMemory();
    pr::sample::createSchema(db.get());
    pr::sample::generate(db.get(), documents, seed);
    EXPECT_EQ(printara_sample_register_adt2str(db.get()), SQLITE_OK);
    return db;
}

struct Result {
    std::string error; // empty when the statement ran
    QStringList columns;
    // Each cell is held as text whatever its storage class. A cell without a value is an SQL NULL,
    // which keeps NULL distinct from an empty string.
    std::vector<std::vector<std::optional<QString>>> rows;
};

// Reports a failure in the result instead of asserting, so that tests can also check statements
// that are meant to fail.
Result run(sqlite3 *db, const QString &sql, std::optional<int> docIdParam = std::nullopt) {
    Result r;
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    // An unknown table, column or function is found here, before any row is read; columns and rows
    // then stay empty.
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
        r.error = sqlite3_errmsg(db);
        return r;
    }
    // The parameter is looked up by name because its number depends on the query text. Without a
    // binding it is NULL, and a comparison with it finds no rows.
    if (docIdParam)
        sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":doc_id"), *docIdParam);
    // The names are known once the statement is prepared, so a query that finds no rows still
    // reports its columns.
    for (int i = 0; i < sqlite3_column_count(st); ++i)
        r.columns << QString::fromUtf8(sqlite3_column_name(st, i));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::optional<QString>> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The type must be read before the text: sqlite3_column_text may convert the value,
            // after which its type is no longer defined.
            if (sqlite3_column_type(st, i) == SQLITE_NULL)
                row.emplace_back();
            else
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
        }
        r.rows.push_back(std::move(row));
    }
    // An error raised while rows are computed, such as adt2str refusing a value, ends the loop and
    // is caught here. Rows read before it stay in the result.
    if (rc != SQLITE_DONE)
        r.error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return r;
}

// SQLite names a plain column after its declaration, an aliased one as
// written; the library looks fields up without regard to letter case, so
// column lists are compared the same way.
bool sameColumns(const QStringList &actual, const QStringList &expected) {
    // Number and order of the columns must agree; only letter case is ignored, so DOC_DTzav
    // matches DOC_DTZAV but not a column in another place.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (actual[i].compare(expected[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// Returns the first cell of the first row. No row, or a NULL such as min() gives over an empty
// table, becomes -1, which fails both the "greater than 0" and the "equals 0" checks. It also
// serves to look up ids.
long long count(sqlite3 *db, const QString &sql) {
    const Result r = run(db, sql);
    EXPECT_EQ(r.error, "") << sql.toStdString();
    return r.rows.empty() || !r.rows[0][0] ? -1 : r.rows[0][0]->toLongLong();
}

// Every table's rows with their storage classes, in rowid order.
QByteArray dumpHash(sqlite3 *db) {
    // Tables are visited by name and rows by rowid, so equal contents give equal hashes.
    QCryptographicHash h(QCryptographicHash::Sha256);
    const Result tables = run(db, "select name from sqlite_master where type = 'table' order by name");
    for (const auto &t : tables.rows) {
        // With the name in the hash, a table that is empty still counts, and rows moved to another
        // table change the result.
        h.addData(t[0]->toUtf8());
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = ("select * from " + *t[0] + " order by rowid").toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The storage class goes in as one character, '1' to '5'. It tells the integer 1
                // from the text '1', whose bytes are the same, and NULL from an empty text.
                const char type = char('0' + sqlite3_column_type(st, i));
                h.addData(QByteArrayView(&type, 1));
                // The blob is fetched before its size, as the fetch may convert the value. A NULL
                // adds no bytes here, only its type character.
                const void *blob = sqlite3_column_blob(st, i);
                h.addData(QByteArrayView(static_cast<const char *>(blob), sqlite3_column_bytes(st, i)));
            }
        }
        sqlite3_finalize(st);
    }
    return h.result();
}

// The queries the library builds itself, %1 standing for a document id, each
// with the document of the sample for which it must find rows.
const struct LibraryQuery {
    // %1 may stand in several places; arg() replaces each of them with the same id.
    const char *sql;
    // A query whose first cell is the id to put in for %1.
    const char *documentWithRows;
} kLibraryQueries[] = {
    // data module design-time texts
    {"select doc_id,doc_idtxt,doc_txttype,Doc_About,doc_dtzav,doc_dtclose,\nfromc.cor_name fromcor,doc_from,Doc_How,"
     "doc_dtend,\nRNZav.res_txt ResZav,RNEnd.Res_TXT ResEnd\nfrom documents d \ninner join coresp fromc on d.doc_from = "
     "fromc.cor_id\nleft join resolutors_nom RNZav on RNZav.res_id = d.doc_req \nleft join resolutors_nom RNend on "
     "RNEnd.res_id = d.doc_EndUser\nWHERE\n\n\n  \n\ndoc_id=%1",
     "select min(doc_id) from documents"},
    {"select res_num,res_pers, R.res_txt resols_txt ,res_request,res_txt_req,\ntrue_pers,data_req,data_ans ,Res_Accepted,\n"
     "RN1.Res_txt name1, RN2.Res_txt name2, RN3.Res_txt name3 \nfrom  resols R \nleft join Resolutors_nom RN1 on "
     "R.Res_pers=RN1.Res_ID \nleft join Resolutors_nom RN2 on R.Res_request=RN2.Res_ID\nleft join Resolutors_nom RN3 on "
     "R.true_pers=RN3.Res_ID\nwhere (R.res_id = %1) AND (R.Res_step >=0)\nOrder by res_num",
     "select min(res_id) from resols where Res_step >= 0"},
    {"select Cor_name from coresp\ninner join doccor on cor_id = dc_corid \nwhere \nDC_DocId  = %1 ",
     "select min(DC_DocID) from doccor"},
    // card selections and lookups
    {"select Doc_ID,Doc_IDTXT,Doc_About,DOC_DTzav,Doc_EXTID,Doc_ICType,doc_for,doc_from,Doc_How,doc_str1,"
     "RN.res_txt exec,doc_txttype,CT.classt_txt class,doc_fnum,doc_dtend,doc_price,RP.res_txt Priel from documents "
     "left join resolutors_nom RN on RN.res_id = doc_exec left join classtype_nom CT on CT.classt_id = doc_class "
     "left join resolutors_nom RP on RP.res_id = doc_req where Doc_Id in (%1)",
     "select min(doc_id) from documents where doc_price > 0.01"},
    {"Select Cor_Name,Cor_City from Documents inner join Coresp on Doc_From=Cor_Id where Doc_Id=%1 Union Select "
     "cor_name,Cor_City from doccor inner join coresp on DC_CorID=Cor_ID where DC_DocID=%1",
     "select min(DC_DocID) from doccor"},
    {"Select Res_ResName from resols where res_id = %1 order by res_num ", "select min(res_id) from resols"},
    {"Select Doc_id,doc_dtzav,Doc_How,doc_idtxt,cor_name, cor_city from documents left join coresp on cor_id = doc_from "
     "where doc_old_our = %1",
     "select min(doc_old_our) from documents"},
    {"select res_txt from resols where res_id = %1 and res_num = (select max(res_num) from resols where res_id = %1)",
     "select min(res_id) from resols"},
    // processing report
    {"select D.doc_id,D.doc_idtxt,D.doc_txttype,D.Doc_About,adt2str(D.doc_dtzav) as doc_dtzav,case when doc_dtclose "
     "is null then \" обработва се \" else adt2str(doc_dtclose) end as doc_dtclose,fromc.cor_name fromcor,D.doc_from,"
     "D.Doc_How,adt2str(Doc_dtEnd) as doc_dtend,RNZav.res_txt ResZav,RNEnd.Res_TXT ResEnd from documents D inner join "
     "coresp fromc on D.doc_from = fromc.cor_id left join resolutors_nom RNZav on RNZav.res_id = d.doc_req left join "
     "resolutors_nom RNend on RNEnd.res_id = d.doc_EndUser WHERE \n(D.Doc_id = %1)OR(D.Doc_OLD_Our =%1) \n"
     "Order by D.Doc_Id",
     "select min(doc_old_our) from documents"},
    {"select R.res_id,R.res_num,R.res_pers,R.res_txt resols_txt,R.res_request,R.res_txt_req,R.true_pers,"
     "adt2str(R.data_req) as Data_req,case when R.data_ans is null then \" обработва се \" else adt2str(R.data_ans) "
     "end as data_ans,R.Res_Accepted,adt2str(R.Res_EndDate) as Res_EndDate,R.Res_ResName name1,DS1.Dest_txt dest,"
     "RN2.Res_txt name2,RN3.Res_txt name3 from resols R left join destination_nom DS1 on DS1.dest_id=R.res_ResGroup "
     "left join Resolutors_nom RN2 on R.Res_request=RN2.Res_ID left join Resolutors_nom RN3 on R.true_pers=RN3.Res_ID "
     "where (r.res_id =%1)AND(R.Res_step >=0) Order by R.res_num",
     "select min(res_id) from resols where Res_step >= 0 and data_ans is null"},
    // signature sheet
    {"Select ftps_coment,ftps_Unote,doc_txttype,doc_idtxt,doc_dtzav,doc_about from ftp_storage inner join documents "
     "on doc_id = ftps_id  where ftps_id =%1 AND FTPS_num=1 and ftps_org_num =0 AND ftps_ver = 0 ",
     "select min(ftps_id) from ftp_storage where FTPS_num = 1 and ftps_org_num = 0 and ftps_ver = 0"},
};

// A missing column or table shows as a prepare error. Asking for rows as well catches joins and
// filters that are valid SQL but match nothing in the generated data.
TEST(SampleSchema, CarriesEveryColumnTheLibraryQueriesRead) {
    Db db = registry(200);
    for (const LibraryQuery &q : kLibraryQueries) {
        const long long id = count(db.get(), QString::fromUtf8(q.documentWithRows));
        // Stops here when the sample holds no suitable document (count gives -1), so the failure
        // names the lookup rather than the library's query.
        ASSERT_GT(id, 0) << q.documentWithRows;
        const Result r = run(db.get(), QString::fromUtf8(q.sql).arg(id));
        EXPECT_EQ(r.error, "") << q.sql;
        EXPECT_FALSE(r.rows.empty()) << q.sql << " with " << id;
    }
}

// Only the declarations are read, so the schema is created without generating any rows.
TEST(SampleSchema, DeclaresTheTypesTheDataLayerMaps) {
    Db db = openMemory();
    pr::sample::createSchema(db.get());
    const struct { const char *table, *column, *type; } cases[] = {
        {"documents", "DOC_DTzav", "DATETIME"},   {"documents", "doc_dtend", "DATE"},
        {"documents", "doc_dtclose", "DATE"},     {"documents", "Doc_About", "TEXT"},
        {"documents", "Doc_IDTXT", "VARCHAR(25)"}, {"documents", "doc_price", "REAL"},
        {"documents", "Doc_STflag", "CHAR(1)"},   {"resols", "data_req", "DATETIME"},
        {"resols", "Res_Accepted", "DATETIME"},   {"resols", "Res_EndDate", "DATE"},
        {"coresp", "Cor_Name", "VARCHAR(200)"},   {"coresp", "Cor_PCode", "VARCHAR(4)"},
        {"ftp_storage", "ftps_data", "BLOB"},     {"intdocs", "ids_data", "DATETIME"},
    };
    for (const auto &c : cases) {
        const char *declared = nullptr;
        // SQLite matches table and column names without regard to case, so the spelling used in
        // the cases need not be that of the schema.
        ASSERT_EQ(sqlite3_table_column_metadata(db.get(), nullptr, c.table, c.column, &declared, nullptr, nullptr,
                                                nullptr, nullptr),
                  SQLITE_OK)
            << c.table << "." << c.column;
        // The declared type is compared exactly, letter case and length included: VARCHAR(25) does
        // not pass for VARCHAR(200).
        EXPECT_STREQ(declared, c.type) << c.table << "." << c.column;
    }
}

// Each registry is built afresh in its own database, and the temporary lives until dumpHash has
// returned. The last check uses seed 7 and would fail if the generator ignored its seed.
TEST(SampleGenerator, IsDeterministicForASeed) {
    const QByteArray a = dumpHash(registry(200).get());
    EXPECT_EQ(a, dumpHash(registry(200).get()));
    EXPECT_NE(a, dumpHash(registry(200, 7).get()));
}

// The checks for more than 0 ask for at least one row in each state, so that no report figure is
// tested on an empty group. The checks for exactly 0 count violations of a rule.
TEST(SampleGenerator, HoldsTheStatesTheReportsCount) {
    Db db = registry(200);
    sqlite3 *d = db.get();
    // ISO dates have a fixed width with the year first, so comparing them as text in the queries
    // below gives date order.
    const QString today = pr::sample::defaultToday().toString(Qt::ISODate);
    EXPECT_EQ(count(d, "select count(*) from documents"), 200);
    // documents: closed late / in time, open late / not late, suspended
    EXPECT_GT(count(d, "select count(*) from documents where doc_dtclose > doc_dtend and Doc_STflag is null"), 0);
    // Closing on the due date counts as in time. A document with either date null falls in neither
    // this group nor the one above.
    EXPECT_GT(count(d, "select count(*) from documents where doc_dtclose <= doc_dtend and Doc_STflag is null"), 0);
    // A document due today belongs to this group and not to the next, which asks for a later date;
    // the two cannot overlap.
    EXPECT_GT(count(d, "select count(*) from documents where doc_dtclose is null and Doc_STflag is null and doc_dtend <= '" +
                           today + "'"),
              0);
    EXPECT_GT(count(d, "select count(*) from documents where doc_dtclose is null and Doc_STflag is null and doc_dtend > '" +
                           today + "'"),
              0);
    // Suspended documents carry the flag 'S'. The four groups above require a null flag, so none
    // of these is counted there.
    EXPECT_GT(count(d, "select count(*) from documents where Doc_STflag = 'S' and doc_dtclose is null"), 0);
    // resolutions: executed in time / late, unexecuted, suspended, both groups
    EXPECT_GT(count(d, "select count(*) from resols where data_ans <= Res_EndDate"), 0);
    EXPECT_GT(count(d, "select count(*) from resols where data_ans > Res_EndDate"), 0);
    // Unexecuted means no answer and no mark in res_c1; the suspended ones are counted by the next
    // check.
    EXPECT_GT(count(d, "select count(*) from resols where data_ans is null and res_c1 is null"), 0);
    EXPECT_GT(count(d, "select count(*) from resols where res_c1 = 'S'"), 0);
    // A null doc_service fails this comparison too, so only documents with a service value other
    // than 0 count.
    EXPECT_GT(count(d, "select count(*) from resols r join documents d on d.doc_id = r.res_id where d.doc_service <> 0"), 0);
    // fees, further correspondents, attached files with a current version
    EXPECT_GT(count(d, "select count(*) from documents where doc_price > 0.01"), 0);
    EXPECT_GT(count(d, "select count(*) from doccor"), 0);
    // StoresCyrillicAsUtf8 skips null cells, and this check shows that correspondents without a
    // city do occur.
    EXPECT_GT(count(d, "select count(*) from documents join coresp on Cor_Id = doc_from where Cor_City is null"), 0);
    EXPECT_GT(count(d, "select count(*) from ftp_storage where ftps_ver = 0"), 0);
    // The subquery lists the files whose lowest version is not 0. An empty list means that each
    // stored file has a version 0 and none below it.
    EXPECT_EQ(count(d, "select count(*) from (select ftps_id, FTPS_num from ftp_storage group by ftps_id, FTPS_num "
                       "having min(ftps_ver) <> 0)"),
              0);
    EXPECT_GT(count(d, "select count(*) from intdocs"), 0);
    // nothing happens before registration or after today
    EXPECT_EQ(count(d, "select count(*) from documents where doc_dtclose < date(DOC_DTzav) or doc_dtclose > '" + today +
                           "' or date(DOC_DTzav) > '" + today + "'"),
              0);
    // date() removes the time from data_req, so an answer dated the same day is accepted. A null
    // answer satisfies neither of the first two comparisons and is no violation.
    EXPECT_EQ(count(d, "select count(*) from resols r join documents d on d.doc_id = r.res_id where data_ans < "
                       "date(data_req) or data_ans > '" + today + "' or data_req < d.DOC_DTzav"),
              0);
}

TEST(SampleGenerator, BuildsFollowUpChainsOnTheirFirstDocument) {
    Db db = registry(200);
    sqlite3 *d = db.get();
    // Without this check the rule below would also hold for a registry with no follow-ups at all.
    EXPECT_GT(count(d, "select count(*) from documents where doc_old_our is not null"), 0);
    // A follow-up names the first document of its chain, registered earlier, with its index.
    EXPECT_EQ(count(d, "select count(*) from documents f join documents r on r.doc_id = f.doc_old_our "
                       "where r.doc_old_our is not null or r.DOC_DTzav >= f.DOC_DTzav or f.Doc_OLDID <> r.Doc_IDTXT "
                       "or f.Doc_IDTXT not like r.Doc_IDTXT || '-%'"),
              0);
    // Our answer closes what it answers, no later than it goes out.
    EXPECT_GT(count(d, "select count(*) from documents where doc_old_our is not null and Doc_How = 1"), 0);
    // Counts answers whose first document is still open or was closed after the day of the answer.
    // date() is needed because the registration carries a time of day.
    EXPECT_EQ(count(d, "select count(*) from documents f join documents r on r.doc_id = f.doc_old_our "
                       "where f.Doc_How = 1 and (r.doc_dtclose is null or r.doc_dtclose > date(f.DOC_DTzav))"),
              0);
    // The processing report's chain filter finds a first document with its follow-ups.
    const Result chain = run(d, "select doc_old_our from documents where doc_old_our is not null limit 1");
    // The id comes back as text and is joined into the query as it is; the first query guarantees
    // it is not null.
    const QString root = *chain.rows.at(0)[0];
    // At least two rows: the first document itself and the follow-up through which it was found.
    EXPECT_GE(count(d, "select count(*) from documents D where (D.Doc_id = " + root + ")OR(D.Doc_OLD_Our =" + root + ")"),
              2);
}

TEST(SampleGenerator, StoresCyrillicAsUtf8) {
    Db db = registry(50);
    // union all pairs the columns by position, so names share the first column with subjects, and
    // cities the second with document types.
    const Result r = run(db.get(), "select Cor_Name, Cor_City from coresp union all select Doc_About, doc_txttype "
                                   "from documents");
    // With no rows the loop below would check nothing.
    ASSERT_FALSE(r.rows.empty());
    int cyrillic = 0;
    for (const auto &row : r.rows)
        for (const auto &v : row) {
            if (!v) // a correspondent without a postal address
                continue;
            // fromUtf8 puts U+FFFD in place of bytes that are not valid UTF-8, so finding that
            // character means the stored text was malformed.
            EXPECT_FALSE(v->contains(QChar::ReplacementCharacter)) << v->toStdString();
            // The range U+0410 to U+044F runs from А to я. Each comparison adds 1 or 0.
            for (QChar c : *v)
                cyrillic += c.unicode() >= 0x0410 && c.unicode() <= 0x044F;
        }
    EXPECT_GT(cyrillic, 1000);
    // SQLite compares the stored bytes with what we bind.
    EXPECT_EQ(count(db.get(), "select count(*) from doctype_nom where doct_txt = 'Докладна записка'"), 1);
    // SQLite's length() counts characters, not bytes: the name has 15 characters but takes 29
    // bytes in UTF-8. Text stored in a wrong encoding would give a different length.
    EXPECT_EQ(count(db.get(), "select length(org_name) from org_info"), QString("Община Севлиево").size());
}

// The exception must be std::invalid_argument, not merely some runtime error, and the documents
// table must still be empty afterwards.
TEST(SampleGenerator, RejectsANegativeCount) {
    Db db = openMemory();
    pr::sample::createSchema(db.get());
    EXPECT_THROW(pr::sample::generate(db.get(), -1), std::invalid_argument);
    EXPECT_EQ(count(db.get(), "select count(*) from documents"), 0);
}

TEST(Adt2str, FormatsIsoDatesAndPassesNull) {
    Db db = openMemory();
    ASSERT_EQ(printara_sample_register_adt2str(db.get()), SQLITE_OK);
    // Each arg is inserted as an SQL literal with its own quotes, so NULL and the bare number
    // reach adt2str with their own types. The year 0999 checks the zero padding, 2024-02-29 a leap
    // day and 2026-02-30 a day that does not exist.
    const struct { const char *arg; std::optional<QString> expected; bool error; } cases[] = {
        {"'2026-03-14'", "14.03.2026", false},
        {"'2026-03-14 09:30:00'", "14.03.2026", false},
        {"'2024-02-29T23:59:59'", "29.02.2024", false},
        {"'0999-01-05'", "05.01.0999", false},
        {"NULL", std::nullopt, false},
        {"'  '", std::nullopt, false},
        {"'2026-02-30'", std::nullopt, true},
        {"'14.03.2026'", std::nullopt, true},
        {"'2026-03-14x'", std::nullopt, true},
        {"2461113.5", std::nullopt, true},
    };
    for (const auto &c : cases) {
        // run() puts the error in the same field whether SQLite evaluates the call while preparing
        // or while stepping.
        const Result r = run(db.get(), QStringLiteral("select adt2str(%1)").arg(c.arg));
        if (c.error) {
            EXPECT_NE(r.error, "") << c.arg;
            continue;
        }
        // Must stop on an error, because the next line needs a first row.
        ASSERT_EQ(r.error, "") << c.arg;
        // Both sides are optionals, so an expected NULL matches only a NULL and not an empty text.
        EXPECT_EQ(r.rows.at(0)[0], c.expected) << c.arg;
    }
}

TEST(HostQueries, CorrespondentSheetGivesOneRowOfNineColumns) {
    Db db = registry(40);
    const Result r = run(db.get(), pr::sample::correspondentQuery(17));
    ASSERT_EQ(r.error, "");
    // Compared with letter case, unlike the other queries, because every column here has an alias
    // and SQLite returns aliases as written.
    EXPECT_EQ(r.columns, QStringList({"S_NAME", "S_ADDR", "S_City", "S_PCode", "R_NAME", "R_ADDR", "R_City", "R_PCode",
                                      "R_COMENT"}));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], QString("Община Севлиево"));
    // A plain join fetches the same correspondent independently. Its name must match column 4 of
    // the sheet, R_NAME, and its city column 6, R_City.
    const Result main = run(db.get(), "select c.Cor_Name, c.Cor_City from documents d join coresp c on c.Cor_Id = "
                                      "d.doc_from where d.Doc_ID = 17");
    EXPECT_EQ(r.rows[0][4], main.rows.at(0)[0]);
    EXPECT_EQ(r.rows[0][6], main.rows.at(0)[1]);
    // No document has the id -5, and the organisation row joined to the sheet must not produce a
    // row by itself.
    EXPECT_EQ(run(db.get(), pr::sample::correspondentQuery(-5)).rows.size(), 0u);
}

// The dates, person and document passed to the queries are taken from the generated data, so the
// row checks do not depend on fixed ids.
TEST(HostQueries, ReportQueriesRunWithTheirColumns) {
    Db db = registry(200);
    sqlite3 *d = db.get();
    // With both ends included, 364 days back makes a range of 365 days, which must cover all 200
    // documents.
    const QDate to = pr::sample::defaultToday(), from = to.addDays(-364);
    const Result stat = run(d, pr::sample::statisticsQuery(from, to));
    ASSERT_EQ(stat.error, "");
    EXPECT_TRUE(sameColumns(stat.columns, {"doc_id", "Doc_STflag", "doc_dtclose", "doc_dtend", "res_num", "doc_service",
                                           "res_c1", "data_ans", "Res_EndDate"}))
        << stat.columns.join(u',').toStdString();
    EXPECT_GT(stat.rows.size(), 200u); // every document, more rows where it has several resolutions

    const Result docs = run(d, pr::sample::registerDocumentsQuery(from, to));
    ASSERT_EQ(docs.error, "");
    // Exactly one row per document: the joins of the register neither lose a document nor repeat
    // one.
    EXPECT_EQ(docs.rows.size(), 200u);
    // the register template's stored field list
    for (const char *c : {"DOC_ID", "DOC_IDTXT", "DOC_ABOUT", "DOC_DTEND", "DOC_DTZAV", "DOC_DTCLOSE", "DOC_SERVICE",
                          "DOC_STFLAG", "DOC_STTERM", "DOC_HOW", "DOC_TXTTYPE", "FROMCOR"})
        EXPECT_TRUE(docs.columns.contains(c, Qt::CaseInsensitive)) << c;
    // The filter on Res_step is that of the register query, so this document is certain to have
    // rows there.
    const int withResolutions = int(count(d, "select min(res_id) from resols where Res_step >= 0"));
    const Result res = run(d, pr::sample::registerResolutionsQuery(), withResolutions);
    ASSERT_EQ(res.error, "");
    EXPECT_FALSE(res.rows.empty());
    for (const char *c : {"RES_NUM", "RES_PERS", "RES_C1", "RES_C2", "RES_ENDDATE", "RES_RESGROUP", "RESOLS_TXT",
                          "RES_REQUEST", "RES_TXT_REQ", "TRUE_PERS", "DATA_REQ", "DATA_ANS", "RES_ACCEPTED", "NAME1",
                          "NAME2", "NAME3", "RES_ID", "resDest"})
        EXPECT_TRUE(res.columns.contains(c, Qt::CaseInsensitive)) << c;

    // The person with the most resolutions is taken, to be sure of rows in the statistics below.
    const int person = int(count(d, "select res_pers from resols group by res_pers order by count(*) desc limit 1"));
    const Result pers = run(d, pr::sample::personStatisticsQuery(person, from, to));
    ASSERT_EQ(pers.error, "");
    // Both statistics queries select the same columns in the same spelling, so an exact comparison
    // holds.
    EXPECT_EQ(pers.columns, stat.columns);
    EXPECT_FALSE(pers.rows.empty());

    // "group by 1" groups by the first result column, the day without its time. The busiest day is
    // certain to have documents for the daily register.
    const QDate busy = QDate::fromString(
        *run(d, "select date(DOC_DTzav) from documents group by 1 order by count(*) desc limit 1").rows.at(0)[0],
        Qt::ISODate);
    const Result daily = run(d, pr::sample::dailyQuery(busy));
    ASSERT_EQ(daily.error, "");
    EXPECT_FALSE(daily.rows.empty());
    EXPECT_TRUE(sameColumns(daily.columns, {"DOC_ID", "DOC_IDTXT", "DOC_DTZAV", "DOC_ABOUT", "DOC_DTCLOSE", "DOC_EXTID",
                                            "DOC_HOW", "COR_NAME", "COR_CITY", "DEST_TXT", "RES_TXT", "DOC_TXTTYPE",
                                            "DOC_OLDID", "DOC_IDSORT", "REGIND_TXT"}))
        << daily.columns.join(u',').toStdString();
    // Only the error is checked, since resolutions need not have been given on that day.
    EXPECT_EQ(run(d, pr::sample::dailyResolutionsQuery(busy)).error, "");

    // The range runs ten days past today, so that internal documents dated shortly after it are
    // found too.
    const Result internal = run(d, pr::sample::internalDocumentsQuery(from, to.addDays(10)));
    ASSERT_EQ(internal.error, "");
    EXPECT_TRUE(sameColumns(internal.columns, {"IDT_NAME", "IDS_IDTXT", "IDS_DATA", "DOCT_TXT", "DOC_IDTXT", "RES_TXT",
                                               "COR_NAME", "COR_EGN"}))
        << internal.columns.join(u',').toStdString();
    // Equal counts show that the range covers every internal document and that the joins neither
    // drop nor repeat one.
    EXPECT_EQ(qsizetype(internal.rows.size()), count(d, "select count(*) from intdocs"));
}

} // namespace
