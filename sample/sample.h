#pragma once
// Sample registry: the host's database as the report library meets it.
//
// createSchema() makes the tables of schema.sql (embedded at build time);
// generate() fills them with a realistic, reproducible registry; the query
// helpers return the kind of complete query texts a host passes to the
// host-query reports, written against this schema.
//
// adt2str is the host's SQL function, not the library's: a host registers it
// on its own connection before handing the connection over.
#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct pg_conn;
typedef struct pg_conn PGconn;

// Registers adt2str(x) on db: an ISO-8601 date or date-time text becomes the
// printed date "dd.mm.yyyy"; NULL and blank text give NULL; anything else is
// an SQL error. Returns an SQLite result code.
// Its output is the date exactly as the processing report prints it: two-digit
// day and month, four-digit year, full stops between, the time of day dropped
// ("2009-03-10 09:30:00" gives "10.03.2009"); the result is a text, so the
// report's date columns print it unchanged whatever the regional settings.
extern "C" int printara_sample_register_adt2str(sqlite3 *db);

namespace pr::sample {

// The date the generator treats as today unless told otherwise, so that a seed
// always gives the same registry.
QDate defaultToday();

// The SQL text of the schema.
QString schemaSql();

// Creates the tables of the schema; throws std::runtime_error on failure.
void createSchema(sqlite3 *db);

// Fills an empty schema with `documents` documents registered over the year
// up to `today`, with their correspondents, resolutions, follow-up chains,
// attached files and internal documents. The same seed and today always give
// the same rows. Throws std::runtime_error on failure.
void generate(sqlite3 *db, int documents, uint32_t seed, QDate today);
void generate(sqlite3 *db, int documents, uint32_t seed = 20261222);

// The rows generate() writes, in a private in-memory registry, and its
// tables in the order they were made: what a server's copy is made from.
struct Generated {
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db{nullptr, nullptr};
    std::vector<std::string> tables;
};
Generated generateInMemory(int documents, uint32_t seed, QDate today);

// Correspondent sheet of a document: one row with S_NAME, S_ADDR, S_City,
// S_PCode (the registering organisation) and R_NAME, R_ADDR, R_City, R_PCode,
// R_COMENT (the document's main correspondent).
QString correspondentQuery(int docId);

// Daily register of one registration day, in index order: DOC_ID, DOC_IDTXT,
// DOC_DTZAV, DOC_ABOUT, DOC_DTCLOSE, DOC_EXTID, DOC_HOW, COR_NAME, COR_CITY,
// DEST_TXT, RES_TXT (executor), DOC_TXTTYPE, DOC_OLDID, DOC_IDSORT, REGIND_TXT.
QString dailyQuery(QDate day);
// The second query of the daily register: the resolutions given that day.
QString dailyResolutionsQuery(QDate day);

// Internal documents written in [from, to]: IDT_NAME, IDS_IDTXT, IDS_DATA,
// DOCT_TXT, DOC_IDTXT, RES_TXT (author), COR_NAME, COR_EGN (sender of the
// registered document).
QString internalDocumentsQuery(QDate from, QDate to);

// Statistics rows of the documents registered in [from, to]: one row per
// document and resolution, a row with null res_num for a document without
// resolutions, rows of a document adjacent. Columns doc_id, Doc_STflag,
// doc_dtclose, doc_dtend, res_num, doc_service, res_c1, data_ans, Res_EndDate.
QString statisticsQuery(QDate from, QDate to);

// Document register over [from, to]: DOC_ID, DOC_IDTXT, DOC_DTZAV, DOC_DTEND,
// DOC_DTCLOSE, DOC_ABOUT, DOC_TXTTYPE, FROMCOR, DOC_FROM, DOC_HOW, DOC_STFLAG,
// DOC_STTERM, DOC_SERVICE, RESZAV, RESEND.
QString registerDocumentsQuery(QDate from, QDate to);
// Resolutions of the register's current document, parameter :doc_id:
// RES_ID, RES_NUM, RES_PERS, RES_C1, RES_C2, RES_ENDDATE, RES_RESGROUP,
// RESOLS_TXT, RES_REQUEST, RES_TXT_REQ, TRUE_PERS, DATA_REQ, DATA_ANS,
// RES_ACCEPTED, NAME1, NAME2, NAME3, resDest.
QString registerResolutionsQuery();

// Persons report: the statistics rows (columns as statisticsQuery) of the
// resolutions addressed to one employee, for documents registered in [from, to].
QString personStatisticsQuery(int personId, QDate from, QDate to);

// Signature list of the current version of an attached file, as a host hands
// it to the signature information sheet: four lines per signature in signing
// order, "L<n>=level", "N<n>=signer", "D<n>=date", "S<n>=state", each ended by
// CR LF. Empty when the file carries no signature. Throws std::runtime_error.
QString signatureList(sqlite3 *db, int ftpsId, int ftpsNum, int ftpsOrgNum);

// The registry on PostgreSQL: the tables of schemaSql() with the server's
// timestamp, double precision and bytea types, and adt2str as server
// functions with the SQLite one's output.
QString schemaSqlPg();
// Creates that schema on conn and fills it with exactly the rows generate()
// writes for the same documents, seed and today, in one transaction, so a
// failure leaves nothing. With replace the sample's tables and functions that
// are there already are dropped first; without it a database holding them is
// refused by the server. Throws std::runtime_error.
void createPg(PGconn *conn, int documents, uint32_t seed, QDate today, bool replace);
// signatureList() read from the registry on PostgreSQL.
QString signatureList(PGconn *conn, int ftpsId, int ftpsNum, int ftpsOrgNum);

// The registry through an open ODBC connection (an SQLHDBC): the tables of
// schemaSql() with the server's types and exactly the rows generate() writes,
// as createPg does, on MariaDB (or MySQL), PostgreSQL, an SQLite file or
// another server, told apart by the DBMS name. adt2str is made as a server
// function where the server has them (a stored function on MariaDB, the
// functions of schemaSqlPg() on PostgreSQL); on SQLite the connection loads
// the printara_adt2str extension itself (the SQLite ODBC driver's LoadExt=).
// Without replace a database that holds any of the sample's tables is refused
// before anything is sent. On a server whose CREATE commits (MariaDB) a
// failure drops the tables this call made. Leaves the connection in
// autocommit. Throws std::runtime_error.
void createOdbc(void *sqlhdbc, int documents, uint32_t seed, QDate today, bool replace);
// A query of the host's own through an ODBC connection, its ? markers bound
// in order to binds, in a read-only transaction rolled back afterwards where
// the server has one (the connection is left in autocommit). Every value is
// UTF-8 text ("" for null). A statement without result columns is not run:
// columns is then 0. A failure leaves the driver's reason in error and the
// SQLSTATE in state.
struct OdbcResult {
    int columns = 0;
    std::vector<std::vector<std::string>> rows;
    std::string state;
    std::string error;
};
OdbcResult odbcQuery(void *sqlhdbc, const std::string &sql, const std::vector<long long> &binds);
// signatureList() read through an ODBC connection.
QString signatureListOdbc(void *sqlhdbc, int ftpsId, int ftpsNum, int ftpsOrgNum);

} // namespace pr::sample
