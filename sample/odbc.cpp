// The sample registry through an ODBC connection (MariaDB, PostgreSQL, an
// SQLite file, or any server with an ODBC driver): the same rows as on
// SQLite, written by the same generator into a private in-memory SQLite
// registry and copied over table by table, as pg.cpp does. What differs
// between servers is the table of dialects below, chosen by the DBMS name.
#include "sample.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

const SQLWCHAR *wide(const QString &s) { return reinterpret_cast<const SQLWCHAR *>(s.utf16()); }

// The diagnostics of a handle (its first `records`), without the
// "[vendor][driver]" prefixes.
QString diagnostics(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT records = 3) {
    QStringList out;
    for (SQLSMALLINT i = 1; i <= records; ++i) {
        SQLWCHAR state[6] = {}, text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!succeeded(SQLGetDiagRecW(type, h, i, state, &native, text, SQLSMALLINT(std::size(text)), &len)))
            break;
        QString t = QString::fromUtf16(reinterpret_cast<const char16_t *>(text));
        t.remove(QRegularExpression(QStringLiteral("^(\\[[^\\]]*\\])+\\s*")));
        out << t.trimmed();
    }
    return out.isEmpty() ? QStringLiteral("the ODBC driver gave no reason") : out.join(QStringLiteral("; "));
}

[[noreturn]] void fail(const char *what, SQLSMALLINT type, SQLHANDLE h) {
    throw std::runtime_error(std::string("sample registry: ") + what + ": " + diagnostics(type, h).toStdString());
}

struct Statement {
    SQLHSTMT h = nullptr;
    explicit Statement(SQLHDBC dbc) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h)))
            fail("no statement", SQL_HANDLE_DBC, dbc);
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

// Runs sql (which may hold several statements where the driver takes them).
void exec(SQLHDBC dbc, const QString &sql, const char *what) {
    Statement st(dbc);
    SQLRETURN rc = SQLExecDirectW(st.h, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS);
    while (succeeded(rc))
        rc = SQLMoreResults(st.h);
    if (rc != SQL_NO_DATA)
        fail(what, SQL_HANDLE_STMT, st.h);
}

// Whether table can be read: the sample's tables are there already.
bool tableExists(SQLHDBC dbc, const std::string &table) {
    Statement st(dbc);
    const QString sql = QStringLiteral("select 1 from %1 where 1 = 0").arg(QString::fromStdString(table));
    return succeeded(SQLExecDirectW(st.h, const_cast<SQLWCHAR *>(wide(sql)), SQL_NTS));
}

void endTransaction(SQLHDBC dbc, SQLSMALLINT how) { SQLEndTran(SQL_HANDLE_DBC, dbc, how); }

void setAutocommit(SQLHDBC dbc, bool on) {
    SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)),
                       SQL_IS_UINTEGER);
}

// ---------------------------------------------------------------------------
// What differs between servers. The first whose name starts the DBMS name
// (SQL_DBMS_NAME, without regard to case) applies; the last is for any other.

QString withoutComments(QString sql) {
    sql.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    return sql;
}

QString schemaMariaDb() {
    QString sql = withoutComments(pr::sample::schemaSql());
    sql.replace(QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("DOUBLE"));
    sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("LONGBLOB"));
    return sql;
}

QString schemaSqlite() { return withoutComments(pr::sample::schemaSql()); }

// adt2str on MariaDB: its one argument is a text, so a DATE or DATETIME
// column comes as its "yyyy-mm-dd[ hh:mm:ss]" text, as SQLite's do; each
// check is the SQLite function's (sample/adt2str.cpp), in the same order.
const char kAdt2strMariaDb[] = R"sql(
CREATE FUNCTION adt2str(s LONGTEXT) RETURNS VARCHAR(10) DETERMINISTIC NO SQL
BEGIN
  DECLARE y, m, d INT;
  DECLARE msg VARCHAR(128);
  IF s IS NULL OR s REGEXP '^[ \t\r\n]*$' THEN
    RETURN NULL;
  END IF;
  IF CHAR_LENGTH(s) < 10 OR LEFT(s, 10) NOT REGEXP '^[0-9]{4}-[0-9]{2}-[0-9]{2}$'
     OR (CHAR_LENGTH(s) > 10 AND SUBSTRING(s, 11, 1) NOT IN (' ', 'T')) THEN
    SET y = 0;
  ELSE
    SET y = CAST(LEFT(s, 4) AS INT), m = CAST(SUBSTRING(s, 6, 2) AS INT), d = CAST(SUBSTRING(s, 9, 2) AS INT);
  END IF;
  IF y = 0 OR m < 1 OR m > 12 OR d < 1 OR d > DAY(LAST_DAY(MAKEDATE(y, 1) + INTERVAL (m - 1) MONTH)) THEN
    SET msg = CONCAT('adt2str: not an ISO-8601 date: ', LEFT(s, 80));
    SIGNAL SQLSTATE '22007' SET MESSAGE_TEXT = msg;
  END IF;
  RETURN CONCAT(SUBSTRING(s, 9, 2), '.', SUBSTRING(s, 6, 2), '.', LEFT(s, 4));
END
)sql";

constexpr const char *kNone[] = {nullptr};
constexpr const char *kMariaDbFunctions[] = {kAdt2strMariaDb, nullptr};

struct Dialect {
    const char *dbms;
    QString (*schema)();
    bool schemaWhole;              // sent as one text (PostgreSQL's functions hold ';'), else statement by statement
    const char *const *functions;  // adt2str, a statement each, after the schema
    const char *dropFunctions;     // with --force, before the tables
    const char *dropTableSuffix;   // after "drop table if exists T"
    bool typedDates;               // dates bound as dates (a server converts the text); else as the text itself
    const char *beforeCopy;        // session settings around the copy
    const char *afterCopy;
    const char *analyze;           // the planner's statistics once the rows are in
    bool ddlCommits;               // CREATE ends the transaction: a failure drops what was made
    const char *readOnly;          // opens a read-only transaction once autocommit is off
};

const Dialect kDialects[] = {
    {"MariaDB", schemaMariaDb, false, kMariaDbFunctions, "drop function if exists adt2str", "", true,
     "set foreign_key_checks = 0", "set foreign_key_checks = 1", nullptr, true, "start transaction read only"},
    {"MySQL", schemaMariaDb, false, kMariaDbFunctions, "drop function if exists adt2str", "", true,
     "set foreign_key_checks = 0", "set foreign_key_checks = 1", nullptr, true, "start transaction read only"},
    {"PostgreSQL", pr::sample::schemaSqlPg, true, kNone,
     "drop function if exists adt2str(timestamp), adt2str(timestamptz), adt2str(date), adt2str(text)", " cascade",
     true, nullptr, nullptr, "analyze", false, "set transaction read only"},
    // adt2str comes from the extension the connection loads (LoadExt=).
    {"SQLite", schemaSqlite, false, kNone, nullptr, "", false, nullptr, nullptr, nullptr, false, nullptr},
    {"", schemaSqlite, false, kNone, nullptr, "", true, nullptr, nullptr, nullptr, true, nullptr},
};

QString dbmsName(SQLHDBC dbc) {
    SQLWCHAR name[128] = {};
    SQLSMALLINT len = 0;
    if (!succeeded(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &len)))
        fail("not an open ODBC connection", SQL_HANDLE_DBC, dbc);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name));
}

const Dialect &dialectOf(SQLHDBC dbc) {
    const QString dbms = dbmsName(dbc);
    for (const Dialect &d : kDialects)
        if (dbms.startsWith(QLatin1String(d.dbms), Qt::CaseInsensitive))
            return d;
    return kDialects[std::size(kDialects) - 1];
}

// ---------------------------------------------------------------------------

// The SQL type a column of schema.sql is bound as, from its declared type.
SQLSMALLINT sqlType(const char *declared, bool typedDates) {
    const QString t = QString::fromLatin1(declared ? declared : "").toUpper();
    if (t == QLatin1String("INTEGER"))
        return SQL_BIGINT;
    if (t == QLatin1String("REAL"))
        return SQL_DOUBLE;
    if (t == QLatin1String("BLOB"))
        return SQL_LONGVARBINARY;
    if (typedDates && t == QLatin1String("DATE"))
        return SQL_TYPE_DATE;
    if (typedDates && t == QLatin1String("DATETIME"))
        return SQL_TYPE_TIMESTAMP;
    if (t == QLatin1String("TEXT"))
        return SQL_WLONGVARCHAR;
    return SQL_WVARCHAR;
}

void copyTable(sqlite3 *from, SQLHDBC to, const std::string &table, const Dialect &dialect) {
    sqlite3_stmt *st = nullptr;
    const std::string select = "select * from " + table + " order by rowid";
    if (sqlite3_prepare_v2(from, select.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("sample registry: reading " + table + ": " + sqlite3_errmsg(from));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
    const int columns = sqlite3_column_count(st);
    QStringList names, marks;
    std::vector<SQLSMALLINT> types;
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(sqlite3_column_name(st, c));
        marks << QStringLiteral("?");
        types.push_back(sqlType(sqlite3_column_decltype(st, c), dialect.typedDates));
    }
    const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(QString::fromStdString(table), names.join(u','), marks.join(u','));
    Statement ins(to);
    const std::string what = "copying " + table;
    if (!succeeded(SQLPrepareW(ins.h, const_cast<SQLWCHAR *>(wide(insert)), SQL_NTS)))
        fail(what.c_str(), SQL_HANDLE_STMT, ins.h);
    // Every value of a row lives here until the row is sent.
    std::vector<qint64> ints(static_cast<size_t>(columns));
    std::vector<double> reals(static_cast<size_t>(columns));
    std::vector<QString> texts(static_cast<size_t>(columns));
    std::vector<QByteArray> blobs(static_cast<size_t>(columns));
    std::vector<SQLLEN> lengths(static_cast<size_t>(columns));
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const size_t i = size_t(c);
            SQLSMALLINT cType = SQL_C_WCHAR;
            SQLPOINTER value = nullptr;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                cType = SQL_C_CHAR;
                lengths[i] = SQL_NULL_DATA;
                size = 1;
                break;
            case SQLITE_INTEGER:
                ints[i] = sqlite3_column_int64(st, c);
                cType = SQL_C_SBIGINT;
                value = &ints[i];
                lengths[i] = 0;
                break;
            case SQLITE_FLOAT:
                reals[i] = sqlite3_column_double(st, c);
                cType = SQL_C_DOUBLE;
                value = &reals[i];
                lengths[i] = 0;
                size = 15;
                break;
            case SQLITE_BLOB:
                blobs[i] = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
                cType = SQL_C_BINARY;
                value = blobs[i].data();
                lengths[i] = SQLLEN(blobs[i].size());
                size = SQLULEN(std::max<qsizetype>(blobs[i].size(), 1));
                break;
            default:
                texts[i] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                             sqlite3_column_bytes(st, c));
                value = const_cast<ushort *>(texts[i].utf16());
                lengths[i] = SQLLEN(texts[i].size() * 2);
                size = SQLULEN(std::max<qsizetype>(texts[i].size(), 1));
            }
            if (types[i] == SQL_TYPE_TIMESTAMP) {
                size = 19;
                digits = 0;
            } else if (types[i] == SQL_TYPE_DATE) {
                size = 10;
            }
            if (!succeeded(SQLBindParameter(ins.h, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, cType, types[i], size, digits,
                                            value, std::max<SQLLEN>(lengths[i], 0), &lengths[i])))
                fail(what.c_str(), SQL_HANDLE_STMT, ins.h);
        }
        const SQLRETURN rc = SQLExecute(ins.h);
        if (!succeeded(rc) && rc != SQL_NO_DATA)
            fail(what.c_str(), SQL_HANDLE_STMT, ins.h);
    }
}

QStringList statementsOf(const QString &sql) {
    QStringList out;
    for (const QString &s : sql.split(u';'))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

// A column as text: "" for null.
QString textOf(SQLHSTMT st, SQLUSMALLINT column) {
    QString out;
    SQLWCHAR buf[256];
    for (;;) {
        SQLLEN len = 0;
        const SQLRETURN rc = SQLGetData(st, column, SQL_C_WCHAR, buf, sizeof buf, &len);
        if (!succeeded(rc) || len == SQL_NULL_DATA)
            return out;
        const SQLLEN got = len == SQL_NO_TOTAL || len >= SQLLEN(sizeof buf) ? SQLLEN(std::size(buf) - 1) : len / 2;
        out += QString::fromUtf16(reinterpret_cast<const char16_t *>(buf), got);
        if (rc == SQL_SUCCESS)
            return out;
    }
}

} // namespace

namespace pr::sample {

void createOdbc(void *connection, int documents, uint32_t seed, QDate today, bool replace) {
    SQLHDBC dbc = connection;
    const Dialect &dialect = dialectOf(dbc);
    const Generated generated = generateInMemory(documents, seed, today);
    sqlite3 *lite = generated.db.get();
    const std::vector<std::string> &tables = generated.tables;

    // Told before anything is sent: where CREATE commits, a failure drops
    // only what this call made.
    if (!replace)
        for (const std::string &t : tables)
            if (tableExists(dbc, t))
                throw std::runtime_error("sample registry: the table " + t +
                                         " already exists; --force replaces the sample's tables");
    std::vector<QString> made; // "table T" or "function", for a failure where CREATE commits
    setAutocommit(dbc, false);
    try {
        if (dialect.beforeCopy)
            exec(dbc, QString::fromUtf8(dialect.beforeCopy), "preparing the copy");
        if (replace) {
            if (dialect.dropFunctions)
                exec(dbc, QString::fromUtf8(dialect.dropFunctions), "removing the old adt2str");
            for (const std::string &t : tables)
                exec(dbc, QStringLiteral("drop table if exists %1%2").arg(QString::fromStdString(t), dialect.dropTableSuffix),
                     "removing the old registry");
        }
        const QString schema = dialect.schema();
        if (dialect.schemaWhole) {
            exec(dbc, schema, "creating the schema");
        } else {
            for (const QString &s : statementsOf(schema)) {
                exec(dbc, s, "creating the schema");
                static const QRegularExpression created(QStringLiteral("^CREATE TABLE (\\w+)"));
                if (const auto m = created.match(s); m.hasMatch())
                    made.push_back(m.captured(1));
            }
        }
        for (const char *const *f = dialect.functions; *f; ++f) {
            exec(dbc, QString::fromUtf8(*f), "creating adt2str");
            made.push_back({});
        }
        for (const std::string &t : tables)
            copyTable(lite, dbc, t, dialect);
        if (dialect.afterCopy)
            exec(dbc, QString::fromUtf8(dialect.afterCopy), "ending the copy");
        if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
            fail("writing the registry", SQL_HANDLE_DBC, dbc);
        if (dialect.analyze)
            exec(dbc, QString::fromUtf8(dialect.analyze), "analysing the registry");
    } catch (...) {
        endTransaction(dbc, SQL_ROLLBACK);
        if (dialect.ddlCommits) {
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                Statement st(dbc);
                const QString drop = it->isEmpty() ? QStringLiteral("drop function if exists adt2str")
                                                   : QStringLiteral("drop table if exists ") + *it;
                SQLExecDirectW(st.h, const_cast<SQLWCHAR *>(wide(drop)), SQL_NTS);
            }
            if (dialect.afterCopy) {
                Statement st(dbc);
                SQLExecDirectW(st.h, const_cast<SQLWCHAR *>(wide(QString::fromUtf8(dialect.afterCopy))), SQL_NTS);
            }
            endTransaction(dbc, SQL_COMMIT);
        }
        setAutocommit(dbc, true);
        throw;
    }
    setAutocommit(dbc, true);
}

OdbcResult odbcQuery(void *connection, const std::string &sql, const std::vector<long long> &binds) {
    SQLHDBC dbc = connection;
    const Dialect &dialect = dialectOf(dbc);
    OdbcResult out;
    auto failed = [&](SQLSMALLINT type, SQLHANDLE h) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (succeeded(SQLGetDiagRecW(type, h, 1, state, &native, nullptr, 0, &len)))
            out.state = QString::fromUtf16(reinterpret_cast<const char16_t *>(state)).toStdString();
        // The first line of the first record is the server's reason; psqlODBC
        // adds its own words after it ("...;\nNo query has been executed...").
        QString why = diagnostics(type, h, 1).section(u'\n', 0, 0).trimmed();
        if (why.endsWith(u';'))
            why.chop(1);
        out.error = why.toStdString();
    };
    Statement st(dbc);
    const QString text = QString::fromStdString(sql);
    if (!succeeded(SQLPrepareW(st.h, const_cast<SQLWCHAR *>(wide(text)), SQL_NTS))) {
        failed(SQL_HANDLE_STMT, st.h);
        return out;
    }
    SQLSMALLINT columns = 0;
    if (!succeeded(SQLNumResultCols(st.h, &columns))) {
        failed(SQL_HANDLE_STMT, st.h);
        return out;
    }
    out.columns = columns;
    if (columns == 0)
        return out; // not a query: not run
    std::vector<SQLBIGINT> values(binds.begin(), binds.end());
    for (size_t i = 0; i < values.size(); ++i)
        SQLBindParameter(st.h, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &values[i], 0,
                         nullptr);
    setAutocommit(dbc, false);
    if (dialect.readOnly) {
        Statement ro(dbc);
        SQLExecDirectW(ro.h, const_cast<SQLWCHAR *>(wide(QString::fromUtf8(dialect.readOnly))), SQL_NTS);
    }
    SQLRETURN rc = SQLExecute(st.h);
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
        failed(SQL_HANDLE_STMT, st.h);
    } else if (rc != SQL_NO_DATA) {
        while (succeeded(rc = SQLFetch(st.h))) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= columns; ++c)
                row.push_back(textOf(st.h, c).toStdString());
            out.rows.push_back(std::move(row));
        }
        if (rc != SQL_NO_DATA)
            failed(SQL_HANDLE_STMT, st.h);
    }
    SQLFreeStmt(st.h, SQL_CLOSE);
    endTransaction(dbc, SQL_ROLLBACK);
    setAutocommit(dbc, true);
    return out;
}

QString signatureListOdbc(void *connection, int ftpsId, int ftpsNum, int ftpsOrgNum) {
    const OdbcResult r =
        odbcQuery(connection,
                  "select sig_num, sig_level, sig_person, sig_date, sig_state from ftp_signatures "
                  "where ftps_id = ? and FTPS_num = ? and ftps_org_num = ? order by sig_num",
                  {ftpsId, ftpsNum, ftpsOrgNum});
    if (!r.error.empty())
        throw std::runtime_error("signature list: " + r.error);
    QString list;
    for (const auto &row : r.rows)
        list += QStringLiteral("L%1=%2\r\nN%1=%3\r\nD%1=%4\r\nS%1=%5\r\n")
                    .arg(QString::fromStdString(row[0]), QString::fromStdString(row[1]), QString::fromStdString(row[2]),
                         QString::fromStdString(row[3]), QString::fromStdString(row[4]));
    return list;
}

} // namespace pr::sample
