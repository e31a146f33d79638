// The ODBC driver: runs queries on the host's open ODBC connection.
//
// Design notes
//  1. The connection is the host's. The driver never connects, disconnects
//     or frees it; detach() only forgets it. Whatever a call does, the host
//     gets its connection back as it gave it: the same autocommit mode, the
//     same transaction, the same session.
//  2. Every statement runs inside a guard of the driver's that is always
//     rolled back. With the host in autocommit mode the driver turns it off
//     for the call and opens a read-only transaction where the server has
//     one, in the server's own words (SQL_ATTR_ACCESS_MODE is only a hint to
//     many drivers); inside the host's open transaction (autocommit off) it
//     makes a savepoint, read-only where the server allows, and refuses to
//     run where the server has no savepoints. The servers' words are one
//     table of dialects chosen by the DBMS name (kDialects).
//  3. Before anything is sent, a text is refused that is more than one
//     statement, does not start as a query, or would act on the session or
//     outside the transaction: a session variable set by a query (":=",
//     SELECT ... INTO), a call of a function the dialect lists (session
//     locks, a second connection, files). So the guard holds also where the
//     server has no read-only transaction.
//  4. Named parameters (":name") become "?" markers bound by value, one per
//     place the name stands; the host's own "?" markers are refused by name.
//  5. Within a print call (beginCall) the guard of the call's first statement
//     stays for its next ones, and each text keeps its prepared statement,
//     so a report that looks up a few rows per document pays no round trips
//     for the guard and no parse per document. The guard is rolled back when
//     the call ends, when a statement fails in it, on detach, and before the
//     host's own code may run (hostturn.h); the prepared statements go when
//     the call ends, as they belong to the server's session.
//  6. Within a print call a statement executes on a worker thread while the
//     calling thread polls the user's cancel at least ten times a second
//     (and keeps the status window responsive); a cancel calls SQLCancel,
//     the ODBC way to stop a running statement from another thread. The
//     servers' drivers offer no asynchronous execution to poll instead. One
//     worker for the call, not one per statement (a register runs one per
//     document), joined when the call ends: no thread outlives the export.
#include "platform/db/odbc_connection.h"

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/odbc_loader.h"
#include "platform/db/odbc_text.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace pr::db {

namespace {

// What differs between servers (note 2). The first whose name starts the
// DBMS name (SQL_DBMS_NAME, without regard to case) applies; the last is
// for any other server.
struct Dialect {
    const char *dbms;
    const char *const *openOwn;    // after autocommit is turned off
    const char *const *openInHost; // after the savepoint
    bool savepoints;
    bool queryOnlyPragma;          // SQLite: PRAGMA query_only is its read-only mode
    // Texts are read in the connection's own UTF-8 where it has it: MariaDB's
    // connector opens a character-set conversion for every UTF-16 read. With
    // the columns described once per statement, the register through MariaDB
    // went from 1.02 to 0.87 s (register_bench, 5,000 documents).
    const char *utf8Query;         // asks the connection's result character set; nullptr: read UTF-16
    odbc::Lexis lexis;
    const char *const *refusedCalls;
};

constexpr const char *kNone[] = {nullptr};
constexpr const char *kMariaOpen[] = {"START TRANSACTION READ ONLY", nullptr};
// Sequences move on outside the transaction, so they are refused by name
// where a read-only transaction cannot stop them (inside the host's).
constexpr const char *kMariaCalls[] = {"get_lock", "release_lock", "release_all_locks", "sys_exec", "sys_eval",
                                       "load_file", "nextval", "setval", nullptr};
// psqlODBC opens the transaction itself at the first statement once
// autocommit is off. Inside the host's transaction psqlODBC by default runs
// each statement in a savepoint of its own, which takes a read-only setting
// back with it: there the refusals and the rollback to our savepoint guard.
constexpr const char *kPgOpen[] = {"SET TRANSACTION READ ONLY", nullptr};
constexpr const char *kPgInHost[] = {"SELECT set_config('transaction_read_only', 'on', true)", nullptr};
constexpr const char *kPgCalls[] = {
    "pg_advisory_lock", "pg_advisory_lock_shared", "pg_try_advisory_lock", "pg_try_advisory_lock_shared",
    "pg_advisory_unlock", "pg_advisory_unlock_shared", "pg_advisory_unlock_all", "set_config", "dblink",
    "dblink_connect", "dblink_connect_u", "dblink_exec", "dblink_send_query", "dblink_open", "lo_import",
    "lo_export", "pg_file_write", "pg_file_rename", "pg_file_unlink", "pg_read_file", "pg_read_binary_file",
    "pg_notify", "pg_cancel_backend", "pg_terminate_backend", "nextval", "setval", nullptr};
constexpr const char *kSqliteCalls[] = {"load_extension", nullptr};

const Dialect kDialects[] = {
    {"MariaDB", kMariaOpen, kNone, true, false, "SELECT @@character_set_results", {true, true}, kMariaCalls},
    {"MySQL", kMariaOpen, kNone, true, false, "SELECT @@character_set_results", {true, true}, kMariaCalls},
    {"PostgreSQL", kPgOpen, kPgInHost, true, false, nullptr, {false, false}, kPgCalls},
    {"SQLite", kNone, kNone, true, true, nullptr, {false, false}, kSqliteCalls},
    {"", kNone, kNone, false, false, nullptr, {false, false}, kNone},
};

const Dialect &dialectOf(const QString &dbms) {
    for (const Dialect &d : kDialects)
        if (dbms.startsWith(QLatin1String(d.dbms), Qt::CaseInsensitive))
            return d;
    return kDialects[std::size(kDialects) - 1];
}

const SQLWCHAR *wide(const QString &s) { return reinterpret_cast<const SQLWCHAR *>(s.utf16()); }

// The driver's diagnostics of a handle, without the driver managers' and
// drivers' "[vendor][driver]" prefixes.
QString diagnostics(SQLSMALLINT type, SQLHANDLE h) {
    QStringList out;
    for (SQLSMALLINT i = 1; i <= 4; ++i) {
        SQLWCHAR state[6] = {}, text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, h, i, state, &native, text, SQLSMALLINT(std::size(text)), &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        QString t = QString::fromUtf16(reinterpret_cast<const char16_t *>(text),
                                       std::min<qsizetype>(len, qsizetype(std::size(text)) - 1));
        while (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            if (close < 0)
                break;
            t.remove(0, close + 1);
        }
        out << QStringLiteral("%1 (SQLSTATE %2)")
                   .arg(t.trimmed(), QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5));
    }
    return out.isEmpty() ? QStringLiteral("no diagnostics") : out.join(QStringLiteral("; "));
}

// Runs one job at a time on a thread of its own (note 6).
class Worker {
public:
    ~Worker() { stop(); }
    // Ends the thread, if there is one; the next run() starts another.
    void stop() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        stop_ = false;
    }
    // Runs job on the worker; `poll` is called on this thread every 50 ms
    // until the job is done.
    void run(const std::function<void()> &job, const std::function<void()> &poll) {
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        std::unique_lock lock(m_);
        job_ = &job;
        done_ = false;
        cv_.notify_all();
        while (!cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
            lock.unlock();
            poll();
            lock.lock();
        }
    }

private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || job_; });
            if (stop_)
                return;
            const std::function<void()> *job = std::exchange(job_, nullptr);
            lock.unlock();
            (*job)();
            lock.lock();
            done_ = true;
            cv_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    const std::function<void()> *job_ = nullptr;
    bool done_ = false, stop_ = false;
};

// A parameter's value as the driver reads it at execute.
struct ParamBuffer {
    SQLLEN indicator = 0;
    qint64 integer = 0;
    double real = 0;
    SQL_DATE_STRUCT date{};
    SQL_TIMESTAMP_STRUCT stamp{};
    QString text;
};

class OdbcConnection : public Connection {
public:
    OdbcConnection(SQLHDBC dbc, QString dbms) : dbc_(dbc), dbms_(std::move(dbms)), dialect_(dialectOf(dbms_)) {}
    ~OdbcConnection() override { detach(); }

    Result runReadOnly(const QString &sql, const Params &params) override;
    void detach() override {
        if (!dbc_)
            return;
        closeGuard();
        freeStatements();
        worker_.stop();
        dbc_ = nullptr;
    }
    bool attached() const override { return dbc_ != nullptr; }

protected:
    void callBegins() override { inCall_ = true; }
    void callEnds() override {
        inCall_ = false;
        closeGuard();
        freeStatements();
        worker_.stop();
    }

private:
    enum class Held { None, Own, Savepoint };

    odbc::Scanned check(const QString &sql) const;
    void openGuard();
    void closeGuard() noexcept;
    void exec(const char *sql);
    // A text's prepared statement and, once it has run, its columns: they do
    // not change from one run to the next.
    struct Prepared {
        SQLHSTMT st = SQL_NULL_HSTMT;
        std::vector<Column> columns;
        std::vector<SQLSMALLINT> types;
        bool described = false;
    };
    Prepared &statement(const QString &text);
    void freeStatements() noexcept;
    std::vector<ParamBuffer> bind(SQLHSTMT st, const odbc::Scanned &s, const Params &params);
    void execute(SQLHSTMT st);
    Result fetch(Prepared &p);
    void describe(Prepared &p);
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h, const QString &what);
    static void hostTurn(void *self) {
        auto *c = static_cast<OdbcConnection *>(self);
        if (!c->running_)
            c->closeGuard();
    }

    SQLHDBC dbc_;
    QString dbms_;
    const Dialect &dialect_;
    Held held_ = Held::None;
    bool inCall_ = false;
    bool running_ = false;
    bool restoreQueryOnly_ = false;
    std::unordered_map<QString, Prepared> prepared_;
    bool utf8_ = false; // texts read as the connection's UTF-8 (Dialect::utf8Query)
    bool charsetAsked_ = false;
    Worker worker_;
};

[[noreturn]] void OdbcConnection::fail(SQLSMALLINT type, SQLHANDLE h, const QString &what) {
    throw DbError(QStringLiteral("%1 on %2: %3").arg(what, dbms_, diagnostics(type, h)));
}

odbc::Scanned OdbcConnection::check(const QString &sql) const {
    odbc::Scanned s = odbc::scan(sql, dialect_.lexis);
    if (s.empty)
        throw DbError(emptyQueryMessage());
    if (s.positional)
        throw DbError(unfilledMarkerMessage(QStringLiteral("?")));
    const bool query = s.firstWord == u"select" || s.firstWord == u"with" || s.firstWord == u"values";
    if (s.several || !query)
        throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
    if (s.assigns || s.words.contains(QLatin1String("into")) || s.wordRun.contains(QLatin1String("next value for")))
        throw DbError(QStringLiteral("%1: it would set a session variable or write outside the query")
                          .arg(QString::fromLatin1(kNotOneReadOnlyStatement)));
    for (const char *const *f = dialect_.refusedCalls; *f; ++f)
        if (s.calls.contains(QLatin1String(*f)))
            throw DbError(QStringLiteral("the report query calls %1(), which acts outside the report's read-only "
                                         "transaction")
                              .arg(QLatin1String(*f)));
    return s;
}

void OdbcConnection::exec(const char *sql) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st)))
        fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("A statement could not be made"));
    const QString text = QString::fromLatin1(sql);
    const SQLRETURN rc = SQLExecDirectW(st, const_cast<SQLWCHAR *>(wide(text)), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        const QString why = diagnostics(SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        throw DbError(QStringLiteral("The report's guard (%1) failed on %2: %3").arg(text, dbms_, why));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
}

void OdbcConnection::openGuard() {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    if (!SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)))
        fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The connection's autocommit mode could not be read"));
    if (autocommit == SQL_AUTOCOMMIT_ON) {
        if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The report's transaction could not be opened"));
        held_ = Held::Own;
        for (const char *const *s = dialect_.openOwn; *s; ++s)
            exec(*s);
    } else {
        if (!dialect_.savepoints)
            throw DbError(QStringLiteral("The report cannot run inside the host's open transaction on %1: the "
                                         "driver knows no savepoints there; commit or roll back first")
                              .arg(dbms_));
        exec("SAVEPOINT printara_report");
        held_ = Held::Savepoint;
        for (const char *const *s = dialect_.openInHost; *s; ++s)
            exec(*s);
    }
    if (dialect_.utf8Query && !charsetAsked_) {
        charsetAsked_ = true; // asked inside the guard, once: the host's connection keeps its set
        Prepared &ask = statement(QString::fromLatin1(dialect_.utf8Query));
        execute(ask.st);
        const Result r = fetch(ask);
        utf8_ = r.rows.rows() == 1 && r.rows.value(0, 0).toString().startsWith(QLatin1String("utf8"));
    }
    if (dialect_.queryOnlyPragma) {
        Prepared &pragma = statement(QStringLiteral("PRAGMA query_only"));
        execute(pragma.st);
        const Result r = fetch(pragma);
        restoreQueryOnly_ = r.rows.rows() == 1 && r.rows.value(0, 0).toLongLong() == 0;
        if (restoreQueryOnly_)
            exec("PRAGMA query_only = 1");
    }
    pr::hostturn::hold(&OdbcConnection::hostTurn, this);
}

void OdbcConnection::closeGuard() noexcept {
    if (held_ == Held::None || !dbc_)
        return;
    const Held held = std::exchange(held_, Held::None);
    pr::hostturn::letGo(this);
    try {
        for (auto &[text, p] : prepared_)
            SQLFreeStmt(p.st, SQL_CLOSE);
        if (held == Held::Own) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        } else {
            exec("ROLLBACK TO SAVEPOINT printara_report");
            exec("RELEASE SAVEPOINT printara_report");
        }
        if (std::exchange(restoreQueryOnly_, false))
            exec("PRAGMA query_only = 0");
    } catch (...) {
        // The host gets the connection in what state the server left; the
        // failure that brought us here is the one reported.
    }
}

OdbcConnection::Prepared &OdbcConnection::statement(const QString &text) {
    if (auto it = prepared_.find(text); it != prepared_.end())
        return it->second;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st)))
        fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("A statement could not be made"));
    if (!SQL_SUCCEEDED(SQLPrepareW(st, const_cast<SQLWCHAR *>(wide(text)), SQL_NTS))) {
        const QString why = diagnostics(SQL_HANDLE_STMT, st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        throw DbError(QStringLiteral("The report query does not run on %1: %2").arg(dbms_, why));
    }
    Prepared &p = prepared_[text];
    p.st = st;
    return p;
}

void OdbcConnection::freeStatements() noexcept {
    for (auto &[text, p] : prepared_)
        SQLFreeHandle(SQL_HANDLE_STMT, p.st);
    prepared_.clear();
}

std::vector<ParamBuffer> OdbcConnection::bind(SQLHSTMT st, const odbc::Scanned &s, const Params &params) {
    std::vector<ParamBuffer> buf(size_t(s.markers.size()));
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    for (qsizetype i = 0; i < s.markers.size(); ++i) {
        const auto p = std::find_if(params.begin(), params.end(), [&](const auto &kv) {
            return kv.first.compare(s.markers[i], Qt::CaseInsensitive) == 0;
        });
        if (p == params.end())
            throw DbError(unfilledParameterMessage(s.markers[i]));
        ParamBuffer &b = buf[size_t(i)];
        const QVariant &v = p->second;
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        SQLRETURN rc;
        if (v.isNull()) {
            b.indicator = SQL_NULL_DATA;
            rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr, 0, &b.indicator);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                b.integer = v.toLongLong();
                rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.integer, 0,
                                      nullptr);
                break;
            case QMetaType::Double:
                b.real = v.toDouble();
                rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.real, 0, nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                b.date = {SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
                rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &b.date, 0,
                                      nullptr);
                break;
            }
            case QMetaType::QDateTime: {
                const QDateTime dt = v.toDateTime();
                const QDate d = dt.date();
                const QTime t = dt.time();
                b.stamp = {SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()),
                           SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                           SQLUINTEGER(t.msec()) * 1000000u};
                rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3,
                                      &b.stamp, 0, nullptr);
                break;
            }
            default:
                b.text = v.toString();
                b.indicator = SQLLEN(b.text.size() * 2);
                rc = SQLBindParameter(st, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      SQLULEN(std::max<qsizetype>(b.text.size(), 1)), 0,
                                      const_cast<ushort *>(b.text.utf16()), b.indicator, &b.indicator);
            }
        }
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, st, QStringLiteral("Parameter '%1' could not be bound").arg(s.markers[i]));
    }
    return buf;
}

void OdbcConnection::execute(SQLHSTMT st) {
    SQLRETURN rc = SQL_ERROR;
    bool cancelled = false;
    const std::function<void()> job = [&] { rc = SQLExecute(st); };
    if (inCall_ && pr::cancel::pollHook()) {
        worker_.run(job, [&] {
            if (!cancelled && pr::cancel::requested()) {
                cancelled = true;
                SQLCancel(st);
            }
        });
    } else {
        job();
    }
    if (cancelled) {
        SQLFreeStmt(st, SQL_CLOSE);
        throw CancelledError();
    }
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        throw DbError(QStringLiteral("The report query failed on %1: %2")
                          .arg(dbms_, diagnostics(SQL_HANDLE_STMT, st)));
}

// The declared type of a column, in the words fieldTypeFromDeclared reads.
QString declaredType(SQLSMALLINT type, SQLULEN size) {
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: return QStringLiteral("integer");
    case SQL_BIGINT: return QStringLiteral("bigint");
    case SQL_DECIMAL:
    case SQL_NUMERIC: return QStringLiteral("numeric");
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return QStringLiteral("double precision");
    case SQL_BIT: return QStringLiteral("boolean");
    case SQL_CHAR:
    case SQL_WCHAR:
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        return size > 0 && size < 65536 ? QStringLiteral("varchar(%1)").arg(size) : QStringLiteral("text");
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return QStringLiteral("text");
    case SQL_TYPE_DATE:
    case SQL_DATE: return QStringLiteral("date");
    case SQL_TYPE_TIME:
    case SQL_TIME: return QStringLiteral("time");
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return QStringLiteral("timestamp");
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return QStringLiteral("blob");
    default: return QString(); // read as text
    }
}

// A whole value read in parts (texts and binaries of any length).
template <typename Unit>
bool readLong(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype, std::vector<Unit> &out) {
    out.clear();
    Unit chunk[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(st, col, ctype, chunk, sizeof chunk, &ind);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            return false;
        if (ind == SQL_NULL_DATA)
            return false;
        const size_t room = sizeof chunk - (ctype == SQL_C_WCHAR || ctype == SQL_C_CHAR ? sizeof(Unit) : 0);
        const size_t got = ind == SQL_NO_TOTAL || size_t(ind) > room ? room : size_t(ind);
        out.insert(out.end(), chunk, chunk + got / sizeof(Unit));
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// A value of fixed size read as the C type given; nothing for null or a failure.
template <typename T>
std::optional<T> fixedValue(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype) {
    T v{};
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(st, col, ctype, &v, 0, &ind)) || ind == SQL_NULL_DATA)
        return std::nullopt;
    return v;
}

QVariant cell(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT type, bool utf8) {
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
        const auto v = fixedValue<SQLBIGINT>(st, col, SQL_C_SBIGINT);
        return v ? QVariant(qint64(*v)) : QVariant();
    }
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        const auto v = fixedValue<double>(st, col, SQL_C_DOUBLE);
        return v ? QVariant(*v) : QVariant();
    }
    case SQL_BIT: {
        const auto v = fixedValue<unsigned char>(st, col, SQL_C_BIT);
        return v ? QVariant(*v != 0) : QVariant();
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
        const auto d = fixedValue<SQL_DATE_STRUCT>(st, col, SQL_C_TYPE_DATE);
        return d ? QVariant(QDate(d->year, d->month, d->day)) : QVariant();
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
        const auto t = fixedValue<SQL_TIME_STRUCT>(st, col, SQL_C_TYPE_TIME);
        return t ? QVariant(QTime(t->hour, t->minute, t->second)) : QVariant();
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
        // The wall-clock reading as ISO text, as a timestamp without a time
        // zone arrives from the other drivers.
        const auto t = fixedValue<SQL_TIMESTAMP_STRUCT>(st, col, SQL_C_TYPE_TIMESTAMP);
        if (!t)
            return {};
        QString s = QDateTime(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second))
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (const int ms = int(t->fraction / 1000000u))
            s += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
        return s;
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        std::vector<char> bytes;
        if (!readLong(st, col, SQL_C_BINARY, bytes))
            return {};
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    default: {
        if (utf8) {
            std::vector<char> bytes;
            if (!readLong(st, col, SQL_C_CHAR, bytes))
                return {};
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        }
        std::vector<char16_t> text;
        if (!readLong(st, col, SQL_C_WCHAR, text))
            return {};
        return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
    }
    }
}

void OdbcConnection::describe(Prepared &p) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(p.st, &columns);
    p.columns.clear();
    p.types.assign(static_cast<size_t>(columns), 0);
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(p.st, SQLUSMALLINT(c), name, SQLSMALLINT(std::size(name)), &nameLen,
                                           &type, &size, &digits, &nullable)))
            fail(SQL_HANDLE_STMT, p.st, QStringLiteral("The report query's columns could not be read"));
        p.types[size_t(c - 1)] = type;
        p.columns.push_back({QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                                std::min<qsizetype>(nameLen, qsizetype(std::size(name)) - 1)),
                             declaredType(type, size)});
    }
    p.described = true;
}

Connection::Result OdbcConnection::fetch(Prepared &p) {
    if (!p.described)
        describe(p);
    SQLHSTMT st = p.st;
    Result result;
    result.columns = p.columns;
    const std::vector<SQLSMALLINT> &types = p.types;
    const SQLSMALLINT columns = SQLSMALLINT(types.size());
    for (int n = 0;; ++n) {
        if ((n & 255) == 255 && pr::cancel::requested()) {
            SQLFreeStmt(st, SQL_CLOSE);
            throw CancelledError();
        }
        const SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, st, QStringLiteral("The report query's rows could not be read"));
        std::vector<QVariant> cells;
        cells.reserve(size_t(columns));
        for (SQLSMALLINT c = 1; c <= columns; ++c)
            cells.push_back(cell(st, SQLUSMALLINT(c), types[size_t(c - 1)], utf8_));
        try {
            result.addRow(std::move(cells));
        } catch (...) {
            SQLFreeStmt(st, SQL_CLOSE);
            throw;
        }
    }
    SQLFreeStmt(st, SQL_CLOSE);
    return result;
}

Connection::Result OdbcConnection::runReadOnly(const QString &sql, const Params &params) {
    if (!dbc_)
        throw DbError(QStringLiteral("The ODBC connection was let go"));
    const odbc::Scanned s = check(sql);
    try {
        if (held_ == Held::None)
            openGuard();
        running_ = true;
        Prepared &p = statement(s.text);
        const std::vector<ParamBuffer> buffers = bind(p.st, s, params);
        execute(p.st);
        Result r = fetch(p);
        running_ = false;
        if (!inCall_) {
            closeGuard();
            freeStatements();
        }
        return r;
    } catch (...) {
        running_ = false;
        closeGuard(); // a failed statement may have ended the guard's transaction
        if (!inCall_)
            freeStatements();
        throw;
    }
}

} // namespace

std::unique_ptr<Connection> adoptOdbc(void *handle) {
    auto dbc = static_cast<SQLHDBC>(handle);
    // The driver manager checks a handle against the connections it made, so
    // a pointer that is none of them is refused without being read.
    SQLWCHAR name[128] = {};
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &len);
    if (rc == SQL_INVALID_HANDLE)
        throw DbError(QStringLiteral("The database handle is not an ODBC connection"));
    if (!SQL_SUCCEEDED(rc))
        throw DbError(QStringLiteral("The ODBC connection is not open: %1").arg(diagnostics(SQL_HANDLE_DBC, dbc)));
    const QString dbms = QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                            std::min<qsizetype>(len / 2, qsizetype(std::size(name)) - 1));
    return std::make_unique<OdbcConnection>(dbc, dbms);
}

} // namespace pr::db
