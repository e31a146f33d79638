// The sample registry on PostgreSQL: the same rows as on SQLite, written by
// the same generator into a private in-memory SQLite registry and copied
// over table by table (COPY), so a seed gives one registry on both.
#include "sample.h"


#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QRegularExpression>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Throws unless the command succeeded, with or without rows. A null result, as when memory runs
// out, reports a fatal error status and so throws too. Given several statements at once, PQexec
// stops at the first that fails.
void exec(PGconn *c, const char *sql, const char *what) {
    Result r(PQexec(c, sql));
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("sample registry: ") + what + ": " + PQerrorMessage(c));
}

// One value in COPY's text form.
void appendCopyValue(QByteArray &line, sqlite3_stmt *st, int c) {
    // The choice follows the type of the stored value, not the column's declared type, because
    // SQLite may hold different types in one column.
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL:
        // The lone backslash marks NULL. A text that happens to read \N gets its backslash doubled
        // below and stays text.
        line += "\\N";
        return;
    case SQLITE_INTEGER:
        line += QByteArray::number(qint64(sqlite3_column_int64(st, c)));
        return;
    case SQLITE_FLOAT:
        // Seventeen significant digits are enough for a double to read back as the same value.
        line += QByteArray::number(sqlite3_column_double(st, c), 'g', 17);
        return;
    case SQLITE_BLOB: {
        const QByteArray b(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        // The stream carries two backslashes, of which COPY removes one, leaving bytea's hex form:
        // the bytes 01 AB are sent as \\x01ab and read as \x01ab.
        line += "\\\\x" + b.toHex();
        return;
    }
    default: {
        // The text is fetched before its length, so the length counts the bytes of this UTF-8
        // form. Tab and newline separate COPY's fields and rows and must be escaped inside a
        // value. Working byte by byte is sound because no byte of a multi-byte UTF-8 character
        // equals one of these.
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        for (int i = 0, n = sqlite3_column_bytes(st, c); i < n; ++i) {
            switch (t[i]) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += t[i];
            }
        }
    }
    }
}

// COPY is given no column list, so values are matched by position: the table must have its columns
// in the same order on both sides. The name goes into the SQL unquoted.
void copyTable(sqlite3 *from, PGconn *to, const std::string &table) {
    sqlite3_stmt *st = nullptr;
    const std::string select = "select * from " + table + " order by rowid";
    if (sqlite3_prepare_v2(from, select.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("sample registry: reading " + table + ": " + sqlite3_errmsg(from));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
    // From here until the final PQgetResult loop the connection is in copy mode and is not free
    // for other commands.
    Result started(PQexec(to, ("copy " + table + " from stdin").c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw std::runtime_error("sample registry: copying " + table + ": " + PQerrorMessage(to));
    const int columns = sqlite3_column_count(st);
    QByteArray chunk;
    auto send = [&] {
        if (PQputCopyData(to, chunk.constData(), int(chunk.size())) != 1)
            throw std::runtime_error("sample registry: copying " + table + ": " + PQerrorMessage(to));
        chunk.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Tabs go between columns only: a row of 7, NULL and "a" becomes 7, tab, \N, tab, a,
            // newline.
            if (c)
                chunk += '\t';
            appendCopyValue(chunk, st, c);
        }
        chunk += '\n';
        // The size is tested after whole rows, so a chunk passes 65536 bytes by at most one row,
        // and memory use does not grow with the table.
        if (chunk.size() > (1 << 16))
            send();
    }
    if (!chunk.isEmpty())
        send();
    // A null message ends the copy normally; a text here would make the server abandon it.
    if (PQputCopyEnd(to, nullptr) != 1)
        throw std::runtime_error("sample registry: copying " + table + ": " + PQerrorMessage(to));
    // Sending only hands over data. Whether the server accepted the rows, for instance their
    // types, is known from this result.
    Result r(PQgetResult(to));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error("sample registry: copying " + table + ": " + PQerrorMessage(to));
    // libpq takes the next command only after PQgetResult has returned null.
    while (PGresult *rest = PQgetResult(to))
        PQclear(rest);
}

// The host's adt2str as server functions, one per argument type: the date
// as "dd.mm.yyyy", the time of day dropped; NULL and blank text give NULL; a
// text that is not an ISO-8601 date is an error; the SQLite function's output.
const char kAdt2str[] = R"sql(
CREATE FUNCTION adt2str(timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT to_char($1, 'DD.MM.YYYY') $$;
CREATE FUNCTION adt2str(timestamptz) RETURNS text LANGUAGE sql STABLE STRICT
  AS $$ SELECT to_char($1, 'DD.MM.YYYY') $$;
CREATE FUNCTION adt2str(date) RETURNS text LANGUAGE sql IMMUTABLE STRICT
  AS $$ SELECT to_char($1, 'DD.MM.YYYY') $$;
CREATE FUNCTION adt2str(text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  d date;
BEGIN
  IF btrim($1, E' \t\r\n') = '' THEN
    RETURN NULL;
  END IF;
  IF $1 !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T].*)?$' THEN
    RAISE EXCEPTION 'adt2str: not an ISO-8601 date: %', $1;
  END IF;
  -- to_date reads month 00 as January and year 0000 as 1 BC: a date that
  -- does not come back as written is no date.
  d := to_date(substr($1, 1, 10), 'YYYY-MM-DD');
  IF to_char(d, 'YYYY-MM-DD') <> substr($1, 1, 10) THEN
    RAISE EXCEPTION 'adt2str: not an ISO-8601 date: %', $1;
  END IF;
  RETURN to_char(d, 'DD.MM.YYYY');
END $$;
)sql";

} // namespace

namespace pr::sample {

QString schemaSqlPg() {
    // The tables of schema.sql, with the server's types where SQLite's names
    // mean nothing to it, and foreign keys checked at commit so rows may come
    // in any order. Unquoted names fold to lower case, which the library's
    // case-blind field names do not mind.
    QString sql = schemaSql();
    // Cuts from two dashes to the end of the line, even inside a quoted string, so the schema must
    // not hold such a literal.
    sql.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    // The match is case-sensitive and on whole words: DATETIME is replaced, datetime or DATETIME_X
    // is not.
    sql.replace(QRegularExpression(QStringLiteral("\\bDATETIME\\b")), QStringLiteral("timestamp"));
    sql.replace(QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("double precision"));
    sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("bytea"));
    // Matches only a reference that names one column, with single spacing: REFERENCES t(id) gains
    // the deferral, while a reference without a column or with two keeps being checked at once.
    sql.replace(QRegularExpression(QStringLiteral("(REFERENCES \\w+\\(\\w+\\))")),
                QStringLiteral("\\1 DEFERRABLE INITIALLY DEFERRED"));
    return QString::fromUtf8(kAdt2str) + sql;
}

void createPg(PGconn *conn, int documents, uint32_t seed, QDate today, bool replace) {
    if (PQstatus(conn) != CONNECTION_OK)
        throw std::runtime_error(std::string("sample registry: no connection: ") + PQerrorMessage(conn));
    const Generated generated = generateInMemory(documents, seed, today);
    sqlite3 *lite = generated.db.get();
    const std::vector<std::string> &tables = generated.tables;

    exec(conn, "begin", "starting");
    try {
        if (replace) {
            std::string drop = "drop table if exists";
            for (size_t i = 0; i < tables.size(); ++i)
                drop += (i ? ", " : " ") + tables[i];
            exec(conn, (drop + " cascade").c_str(), "removing the old registry");
            exec(conn, "drop function if exists adt2str(timestamp), adt2str(timestamptz), adt2str(date), adt2str(text)",
                 "removing the old adt2str");
        }
        exec(conn, schemaSqlPg().toUtf8().constData(), "creating the schema");
        for (const std::string &t : tables)
            copyTable(lite, conn, t);
        // The planner's statistics now, not when autovacuum comes round.
        exec(conn, "analyze", "analysing the registry");
        exec(conn, "commit", "writing the registry");
    } catch (...) {
        Result r(PQexec(conn, "rollback"));
        throw;
    }
}

// Returns four lines per signature, ordered by sig_num, or an empty string when there are none.
QString signatureList(PGconn *conn, int ftpsId, int ftpsNum, int ftpsOrgNum) {
    const std::string a = std::to_string(ftpsId), b = std::to_string(ftpsNum), c = std::to_string(ftpsOrgNum);
    const char *values[] = {a.c_str(), b.c_str(), c.c_str()};
    Result r(PQexecParams(conn,
                          "select sig_num, sig_level, sig_person, sig_date, sig_state from ftp_signatures "
                          "where ftps_id = $1 and FTPS_num = $2 and ftps_org_num = $3 order by sig_num",
                          3, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("signature list: ") + PQerrorMessage(conn));
    // PQgetvalue gives an empty string for NULL, so a missing date leaves "D1=" with nothing after
    // it.
    auto column = [&](int row, int col) { return QString::fromUtf8(PQgetvalue(r.get(), row, col)); };
    QString list;
    // Row 1, 3, X, NULL, 0 becomes L1=3, N1=X, D1= and S1=0. Passing all five values to one arg()
    // call matters: they are filled in together, so a "%2" within a name is not replaced.
    for (int i = 0; i < PQntuples(r.get()); ++i)
        list += QStringLiteral("L%1=%2\r\nN%1=%3\r\nD%1=%4\r\nS%1=%5\r\n")
                    .arg(column(i, 0), column(i, 1), column(i, 2), column(i, 3), column(i, 4));
    return list;
}

} // namespace pr::sample
