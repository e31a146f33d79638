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
//  7. A detail runs its text once per row of its master (the register's
//     resolutions, once per document), and each run waits on a round trip:
//     through MariaDB's connector a register spent more time waiting than
//     working. The ODBC servers' drivers have no way to send several runs at
//     once (a parameter array runs each set on its own round trip and keeps
//     only the last result), so the runs for the master's next rows (runEach)
//     are made on the worker, one after another, while the calling thread
//     lays out what it has. The worker only reads the cells as the driver
//     gives them; the calling thread, which waits on the worker anyway, makes
//     them values. The register of 5,000 documents through MariaDB went from
//     0.90 s to 0.72 s with the runs on the worker, and to 0.54-0.62 s with
//     the values made on the calling thread (register_bench medians). The
//     worker has the connection alone until they are made or stopped: every
//     other use of it (a statement, the guard's end, the host's turn) first
//     stops them after the run under way (settle), and a run that was not
//     made (or that passes a result limit) is made by the caller itself.
//  8. psqlODBC runs every execute inside a savepoint of its own (its default
//     level of rollback on errors), two round trips for one lookup. Where a
//     parameter array's sets come back as one result each (kDialects), the
//     worker executes the next runs as one array: the register of 5,000
//     documents through psqlODBC went from 1.20 s (one run at a time, on
//     the calling thread) and 0.77 s (one at a time, on the worker) to
//     0.52-0.61 s (register_bench medians; 0.35-0.37 s through the
//     library's own PostgreSQL driver).
#include "platform/db/odbc_connection.h"

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/odbc_loader.h"
#include "platform/db/odbc_text.h"
#include "platform/settings/settings.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <condition_variable>
#include <cstdio>
#include <cstring>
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
    // Runs bound as a parameter array come back as one result each (note 8).
    bool arrayResults;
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
    {"MariaDB", kMariaOpen, kNone, true, false, "SELECT @@character_set_results", {true, true}, kMariaCalls, false},
    {"MySQL", kMariaOpen, kNone, true, false, "SELECT @@character_set_results", {true, true}, kMariaCalls, false},
    {"PostgreSQL", kPgOpen, kPgInHost, true, false, nullptr, {false, false}, kPgCalls, true},
    {"SQLite", kNone, kNone, true, true, nullptr, {false, false}, kSqliteCalls, false},
    {"", kNone, kNone, false, false, nullptr, {false, false}, kNone, false},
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

// Runs one job at a time on a thread of its own (notes 6 and 7).
class Worker {
public:
    ~Worker() { stop(); }
    // Ends the thread, if there is one, once its job is done; the next post()
    // starts another.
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
    // Starts job on the worker and returns, once the job before has ended.
    void post(std::function<void()> job) {
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return !busy_; });
            job_ = std::move(job);
            busy_ = true;
        }
        cv_.notify_all();
    }
    // Waits until ready() holds, read under the worker's lock (which a job
    // takes to publish what it made, then notify()); `poll` is called on this
    // thread every 50 ms meanwhile. With `enough`, also returns within a
    // millisecond of enough() holding, without a wake from the job.
    template <typename Ready>
    void wait(Ready ready, const std::function<void()> &poll, const std::function<bool()> &enough = {}) {
        using namespace std::chrono;
        const milliseconds step = enough ? milliseconds(1) : milliseconds(50);
        std::unique_lock lock(m_);
        auto polled = steady_clock::now();
        while (!cv_.wait_for(lock, step, ready)) {
            if (enough && enough())
                return;
            if (steady_clock::now() - polled >= milliseconds(50)) {
                lock.unlock();
                poll();
                lock.lock();
                polled = steady_clock::now();
            }
        }
    }
    // Runs job on the worker, waiting for it as wait() does.
    void run(std::function<void()> job, const std::function<void()> &poll) {
        post(std::move(job));
        wait([this] { return !busy_; }, poll);
    }
    std::mutex &mutex() { return m_; }
    void notify() { cv_.notify_all(); }

private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || job_; });
            if (!job_)
                return;
            const std::function<void()> job = std::exchange(job_, nullptr);
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool busy_ = false, stop_ = false;
};

// The markers' values of one or more runs, marker by marker (column-wise
// parameter arrays), as the driver reads them at execute.
struct Bound {
    struct Marker {
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Marker> markers;
};

class OdbcConnection : public Connection {
public:
    OdbcConnection(SQLHDBC dbc, QString dbms) : dbc_(dbc), dbms_(std::move(dbms)), dialect_(dialectOf(dbms_)) {}
    ~OdbcConnection() override { detach(); }

    Result runReadOnly(const QString &sql, const Params &params) override;
    bool batches() const override { return true; }
    std::unique_ptr<Runs> runEach(const QString &sql, const std::vector<Params> &sets) override;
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
    friend class OdbcRuns;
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
        std::vector<SQLSMALLINT> ctypes; // the C types their cells are read as
        bool described = false;
    };
    // A result's cells in the C types they were read as (cTypeOf), row
    // after row: the bytes of each, and its size (-1: null).
    struct Cells {
        std::vector<char> bytes;
        std::vector<qint64> spans;
        void read(SQLHSTMT st, const std::vector<SQLSMALLINT> &ctypes); // one row more
        // A row's values, from the cell `span` at byte `at`, both moved on past it.
        std::vector<QVariant> row(const std::vector<SQLSMALLINT> &ctypes, size_t &span, size_t &at) const;
    };
    // One run the worker made: its rows as read, or its failure.
    struct Run {
        Cells cells;
        size_t rows = 0;
        QString error;
        bool tooBig = false; // past a limit: the caller runs it alone, which says so
    };
    // Runs of one text the worker makes ahead of the caller (note 7).
    struct Batch {
        OdbcConnection *owner; // nullptr once settled: the connection is no longer theirs
        Prepared *prepared;
        odbc::Scanned scanned;
        std::vector<Params> sets;
        qint64 maxRows = 0;
        size_t maxBytes = 0;
        // Under the worker's lock: outcomes[0, made) are made; over: the
        // worker is done with them (all made, a failure, or told to stop).
        std::vector<Run> outcomes;
        size_t made = 0;
        bool over = false;
        size_t wakeAt = SIZE_MAX; // the worker wakes the caller once outcomes[wakeAt] is made
        std::atomic<bool> stop{false};
    };
    void make(Batch &b); // on the worker
    std::optional<Outcome> take(Batch &b, size_t i);
    void settle() noexcept;
    Prepared &statement(const QString &text);
    void freeStatements() noexcept;
    // Binds the values of sets[from, from + count); false, with nothing
    // bound, when a marker's values in them are not all of one kind.
    bool bind(SQLHSTMT st, const odbc::Scanned &s, const std::vector<Params> &sets, size_t from, size_t count,
              Bound &out);
    void bindOne(SQLHSTMT st, const odbc::Scanned &s, const Params &params, Bound &out);
    size_t makeArray(Batch &b, size_t from); // on the worker (note 8)
    bool readResult(Prepared &p, Run &run, const Batch &b);
    void execute(SQLHSTMT st);
    void executeHere(SQLHSTMT st);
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
    std::unordered_map<QString, Prepared> prepared_; // nodes: a Batch may point at one
    std::shared_ptr<Batch> batch_; // the runs the worker is making, or has made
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
    settle();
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
    // psqlODBC makes the statement a plan on the server when its columns
    // are asked before it first runs; otherwise a parameter array goes as
    // the text with the values written in, planned anew for each set. The
    // register's lookup in arrays of 32 went from 94 to 79 us a set (a
    // plain C client of psqlODBC, 5,000 sets).
    if (dialect_.arrayResults) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
    }
    Prepared &p = prepared_[text];
    p.st = st;
    return p;
}

void OdbcConnection::freeStatements() noexcept {
    settle();
    for (auto &[text, p] : prepared_)
        SQLFreeHandle(SQL_HANDLE_STMT, p.st);
    prepared_.clear();
}

namespace {
enum class Kind { Null, Integer, Real, Date, Stamp, Text };

Kind kindOf(const QVariant &v) {
    if (v.isNull())
        return Kind::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: return Kind::Integer;
    case QMetaType::Double: return Kind::Real;
    case QMetaType::QDate: return Kind::Date;
    case QMetaType::QDateTime: return Kind::Stamp;
    default: return Kind::Text;
    }
}

template <typename T>
void put(std::vector<char> &data, size_t at, const T &v) {
    std::memcpy(data.data() + at, &v, sizeof v);
}
} // namespace

bool OdbcConnection::bind(SQLHSTMT st, const odbc::Scanned &s, const std::vector<Params> &sets, size_t from,
                          size_t count, Bound &out) {
    const size_t markers = size_t(s.markers.size());
    // Each marker's value in each run, and the one kind they share.
    std::vector<std::vector<const QVariant *>> values(markers, std::vector<const QVariant *>(count));
    std::vector<Kind> kinds(markers, Kind::Null);
    for (size_t m = 0; m < markers; ++m) {
        for (size_t r = 0; r < count; ++r) {
            const Params &params = sets[from + r];
            const auto p = std::find_if(params.begin(), params.end(), [&](const auto &kv) {
                return kv.first.compare(s.markers[qsizetype(m)], Qt::CaseInsensitive) == 0;
            });
            if (p == params.end())
                throw DbError(unfilledParameterMessage(s.markers[qsizetype(m)]));
            values[m][r] = &p->second;
            const Kind k = kindOf(p->second);
            if (k == Kind::Null)
                continue;
            if (kinds[m] != Kind::Null && kinds[m] != k)
                return false;
            kinds[m] = k;
        }
    }
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    out.markers.assign(markers, {});
    for (size_t m = 0; m < markers; ++m) {
        Bound::Marker &b = out.markers[m];
        b.indicators.assign(count, 0);
        size_t width = 0;
        SQLSMALLINT ctype = SQL_C_WCHAR, sqltype = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        switch (kinds[m]) {
        case Kind::Integer: width = sizeof(qint64); ctype = SQL_C_SBIGINT; sqltype = SQL_BIGINT; size = 0; break;
        case Kind::Real: width = sizeof(double); ctype = SQL_C_DOUBLE; sqltype = SQL_DOUBLE; size = 0; break;
        case Kind::Date:
            width = sizeof(SQL_DATE_STRUCT);
            ctype = SQL_C_TYPE_DATE;
            sqltype = SQL_TYPE_DATE;
            size = 10;
            break;
        case Kind::Stamp:
            width = sizeof(SQL_TIMESTAMP_STRUCT);
            ctype = SQL_C_TYPE_TIMESTAMP;
            sqltype = SQL_TYPE_TIMESTAMP;
            size = 23;
            digits = 3;
            break;
        case Kind::Null:
        case Kind::Text: {
            qsizetype longest = 1;
            for (const QVariant *v : values[m])
                if (!v->isNull())
                    longest = std::max(longest, v->toString().size());
            size = SQLULEN(longest);
            width = size_t(longest + 1) * sizeof(char16_t);
            break;
        }
        }
        b.data.assign(width * count, 0);
        for (size_t r = 0; r < count; ++r) {
            const QVariant &v = *values[m][r];
            const size_t at = width * r;
            if (v.isNull()) {
                b.indicators[r] = SQL_NULL_DATA;
                continue;
            }
            switch (kinds[m]) {
            case Kind::Integer: put(b.data, at, qint64(v.toLongLong())); break;
            case Kind::Real: put(b.data, at, v.toDouble()); break;
            case Kind::Date: {
                const QDate d = v.toDate();
                put(b.data, at, SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())});
                break;
            }
            case Kind::Stamp: {
                const QDateTime dt = v.toDateTime();
                const QDate d = dt.date();
                const QTime t = dt.time();
                put(b.data, at,
                    SQL_TIMESTAMP_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day()),
                                         SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second()),
                                         SQLUINTEGER(t.msec()) * 1000000u});
                break;
            }
            case Kind::Null:
            case Kind::Text: {
                const QString text = v.toString();
                std::memcpy(b.data.data() + at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
                b.indicators[r] = SQLLEN(text.size()) * SQLLEN(sizeof(char16_t));
                break;
            }
            }
        }
        const SQLRETURN rc =
            SQLBindParameter(st, SQLUSMALLINT(m + 1), SQL_PARAM_INPUT, ctype, sqltype, size, digits, b.data.data(),
                             kinds[m] == Kind::Text || kinds[m] == Kind::Null ? SQLLEN(width) : 0, b.indicators.data());
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, st, QStringLiteral("Parameter '%1' could not be bound").arg(s.markers[qsizetype(m)]));
    }
    return true;
}

// One run's values: of one kind each, whatever they are.
void OdbcConnection::bindOne(SQLHSTMT st, const odbc::Scanned &s, const Params &params, Bound &out) {
    bind(st, s, std::vector<Params>{params}, 0, 1, out);
}

void OdbcConnection::execute(SQLHSTMT st) {
    if (!inCall_ || !pr::cancel::pollHook()) {
        executeHere(st);
        return;
    }
    bool cancelled = false;
    std::exception_ptr failure;
    worker_.run(
        [&] {
            try {
                executeHere(st);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        [&] {
            if (!cancelled && pr::cancel::requested()) {
                cancelled = true;
                SQLCancel(st);
            }
        });
    if (cancelled) {
        SQLFreeStmt(st, SQL_CLOSE);
        throw CancelledError();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Executes on this thread, without a look at the user's cancel.
void OdbcConnection::executeHere(SQLHSTMT st) {
    const SQLRETURN rc = SQLExecute(st);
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

// The C type a column of this SQL type is read as.
SQLSMALLINT cTypeOf(SQLSMALLINT type, bool utf8) {
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TYPE_DATE:
    case SQL_DATE: return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME: return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    default: return utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
    }
}

size_t fixedSize(SQLSMALLINT ctype) {
    switch (ctype) {
    case SQL_C_SBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_DOUBLE: return sizeof(double);
    case SQL_C_BIT: return sizeof(unsigned char);
    case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    default: return 0;
    }
}

// Appends a cell's bytes in its C type (cTypeOf) to out: the value's own
// struct for a fixed size, else all its bytes (texts and binaries of any
// length, read in parts). False, with nothing appended, for null or a
// failure, which are read as null.
bool readCell(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT ctype, std::vector<char> &out) {
    const size_t at = out.size();
    if (const size_t fixed = fixedSize(ctype)) {
        alignas(8) char value[sizeof(SQL_TIMESTAMP_STRUCT) + 8];
        SQLLEN ind = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st, col, ctype, value, SQLLEN(fixed), &ind)) || ind == SQL_NULL_DATA)
            return false;
        out.insert(out.end(), value, value + fixed);
        return true;
    }
    const size_t terminator = ctype == SQL_C_WCHAR ? 2 : ctype == SQL_C_CHAR ? 1 : 0;
    char chunk[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(st, col, ctype, chunk, sizeof chunk, &ind);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) {
            out.resize(at);
            return false;
        }
        const size_t room = sizeof chunk - terminator;
        const size_t got = ind == SQL_NO_TOTAL || size_t(ind) > room ? room : size_t(ind);
        out.insert(out.end(), chunk, chunk + got);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

template <typename T>
T load(const char *data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// A cell's value from its bytes (readCell).
QVariant valueOf(SQLSMALLINT ctype, const char *data, size_t size) {
    switch (ctype) {
    case SQL_C_SBIGINT: return qint64(load<SQLBIGINT>(data));
    case SQL_C_DOUBLE: return load<double>(data);
    case SQL_C_BIT: return load<unsigned char>(data) != 0;
    case SQL_C_TYPE_DATE: {
        const auto d = load<SQL_DATE_STRUCT>(data);
        return QDate(d.year, d.month, d.day);
    }
    case SQL_C_TYPE_TIME: {
        const auto t = load<SQL_TIME_STRUCT>(data);
        return QTime(t.hour, t.minute, t.second);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        // The wall-clock reading as ISO text, as a timestamp without a time
        // zone arrives from the other drivers: written out as it is, not
        // through a local QDateTime, which has no valid value for a reading
        // in the hour a clock change skips. Nothing is made of an impossible
        // reading (MariaDB's zero date).
        const auto t = load<SQL_TIMESTAMP_STRUCT>(data);
        if (!QDate::isValid(t.year, t.month, t.day) || !QTime::isValid(t.hour, t.minute, t.second))
            return QString();
        char text[32];
        int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(t.year), int(t.month),
                              int(t.day), int(t.hour), int(t.minute), int(t.second));
        if (const int ms = int(t.fraction / 1000000u))
            n += std::snprintf(text + n, sizeof text - size_t(n), ".%03d", ms);
        return QString::fromLatin1(text, n);
    }
    case SQL_C_BINARY: return QByteArray(data, qsizetype(size));
    case SQL_C_CHAR: return QString::fromUtf8(data, qsizetype(size));
    default: return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    }
}

} // namespace

void OdbcConnection::Cells::read(SQLHSTMT st, const std::vector<SQLSMALLINT> &ctypes) {
    for (size_t c = 0; c < ctypes.size(); ++c) {
        const size_t at = bytes.size();
        spans.push_back(readCell(st, SQLUSMALLINT(c + 1), ctypes[c], bytes) ? qint64(bytes.size() - at) : -1);
    }
}

std::vector<QVariant> OdbcConnection::Cells::row(const std::vector<SQLSMALLINT> &ctypes, size_t &span,
                                                 size_t &at) const {
    std::vector<QVariant> cells(ctypes.size());
    for (size_t c = 0; c < ctypes.size(); ++c, ++span) {
        if (spans[span] < 0)
            continue;
        cells[c] = valueOf(ctypes[c], bytes.data() + at, size_t(spans[span]));
        at += size_t(spans[span]);
    }
    return cells;
}

namespace {

void OdbcConnection::describe(Prepared &p) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(p.st, &columns);
    p.columns.clear();
    p.ctypes.clear();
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
        p.ctypes.push_back(cTypeOf(type, utf8_));
    }
    p.described = true;
}

// The cells of every row are read as the C types say and made values at
// once, row by row (the batch's runs keep theirs as read: take).
Connection::Result OdbcConnection::fetch(Prepared &p) {
    if (!p.described)
        describe(p);
    SQLHSTMT st = p.st;
    Result result;
    result.columns = p.columns;
    Cells cells;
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
        cells.bytes.clear();
        cells.spans.clear();
        cells.read(st, p.ctypes);
        size_t span = 0, at = 0;
        try {
            result.addRow(cells.row(p.ctypes, span, at));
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
    settle();
    const odbc::Scanned s = check(sql);
    try {
        if (held_ == Held::None)
            openGuard();
        running_ = true;
        Prepared &p = statement(s.text);
        Bound bound;
        bindOne(p.st, s, params, bound);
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

constexpr size_t kRunsPerWake = 16;
constexpr size_t kArrayRuns = 32; // runs in one parameter array (note 8)

// What runEach hands back: a look at the connection's batch while it is
// still the connection's.
class OdbcRuns final : public Connection::Runs {
public:
    explicit OdbcRuns(std::shared_ptr<OdbcConnection::Batch> b) : b_(std::move(b)) {}
    ~OdbcRuns() override {
        if (b_->owner)
            b_->owner->settle();
    }
    std::optional<Connection::Outcome> take(size_t i) override {
        return b_->owner ? b_->owner->take(*b_, i) : std::nullopt;
    }

private:
    std::shared_ptr<OdbcConnection::Batch> b_;
};

// Note 7: only within a call, with the guard already open (a first run
// opens it) and a text that passes the checks; otherwise nothing is run here
// and the caller runs the text alone, which says what is wrong.
std::unique_ptr<Connection::Runs> OdbcConnection::runEach(const QString &sql, const std::vector<Params> &sets) {
    settle();
    if (!dbc_ || !inCall_ || held_ == Held::None || sets.empty())
        return nullptr;
    auto b = std::make_shared<Batch>();
    try {
        b->scanned = check(sql);
        b->prepared = &statement(b->scanned.text);
    } catch (const DbError &) {
        return nullptr;
    }
    const settings::Settings &limits = settings::current();
    b->maxRows = limits.maxRows;
    b->maxBytes = size_t(limits.maxResultMB) << 20;
    b->owner = this;
    b->sets = sets;
    b->outcomes.resize(sets.size());
    batch_ = b;
    worker_.post([this, b] { make(*b); });
    return std::make_unique<OdbcRuns>(b);
}

// On the worker: the runs one after another, each read as it comes, not
// yet made values (that is the calling thread's, which has the time).
void OdbcConnection::make(Batch &b) {
    Prepared &p = *b.prepared;
    auto publish = [&](size_t i, Run &&run) {
        const bool last = !run.error.isEmpty() || run.tooBig;
        bool wake;
        {
            std::lock_guard lock(worker_.mutex());
            b.outcomes[i] = std::move(run);
            b.made = i + 1;
            wake = i >= b.wakeAt || last;
        }
        if (wake)
            worker_.notify();
        return !last; // after a failure the call's guard is ended before anything else runs (take)
    };
    size_t alone = 0; // the runs before this one go one at a time: an array of them was not used
    for (size_t i = 0; i < b.sets.size() && !b.stop;) {
        if (dialect_.arrayResults && i >= alone) {
            if (const size_t made = makeArray(b, i)) {
                i += made;
                continue;
            }
            if (b.stop)
                break; // told to stop while the array ran: no run alone after it
            alone = i + kArrayRuns;
        }
        Run run;
        try {
            Bound bound;
            bindOne(p.st, b.scanned, b.sets[i], bound);
            executeHere(p.st);
            if (!p.described)
                describe(p);
            readResult(p, run, b);
        } catch (const Error &e) {
            run.error = e.message();
        } catch (const std::exception &e) {
            run.error = QString::fromLocal8Bit(e.what());
        }
        SQLFreeStmt(p.st, SQL_CLOSE);
        if (b.stop || !publish(i, std::move(run)))
            break;
        ++i;
    }
    {
        std::lock_guard lock(worker_.mutex());
        b.over = true;
    }
    worker_.notify();
}

// The rows of the statement's current result, read as they come (false:
// told to stop, or past a limit). Throws the driver's failure.
bool OdbcConnection::readResult(Prepared &p, Run &run, const Batch &b) {
    for (;;) {
        if ((run.rows & 255) == 255 && b.stop)
            return false;
        const SQLRETURN rc = SQLFetch(p.st);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, p.st, QStringLiteral("The report query's rows could not be read"));
        run.cells.read(p.st, p.ctypes);
        ++run.rows;
        if ((b.maxRows > 0 && qint64(run.rows) > b.maxRows) ||
            (b.maxBytes > 0 && run.cells.bytes.size() > b.maxBytes)) {
            run.tooBig = true;
            return false;
        }
    }
}

// Note 8: the next runs executed at once as a parameter array, where each
// set's rows come back as a result of its own: psqlODBC runs every
// execute inside a savepoint of its own, two round trips for one run, and
// an array pays that once. Returns how many runs it made and published; 0
// when the runs are for one at a time (their values not of one kind, or
// anything off in the array's answer, which is then not used).
size_t OdbcConnection::makeArray(Batch &b, size_t from) {
    const size_t count = std::min(kArrayRuns, b.sets.size() - from);
    if (count < 2)
        return 0;
    Prepared &p = *b.prepared;
    std::vector<Run> runs(count);
    std::vector<SQLUSMALLINT> status(count, SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    bool whole = false;
    try {
        Bound bound;
        if (bind(p.st, b.scanned, b.sets, from, count, bound)) {
            SQLSetStmtAttrW(p.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(count)), 0);
            SQLSetStmtAttrW(p.st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
            SQLSetStmtAttrW(p.st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            SQLRETURN rc = SQLExecute(p.st);
            whole = SQL_SUCCEEDED(rc);
            if (whole && !p.described)
                describe(p);
            for (size_t k = 0; whole && k < count; ++k) {
                whole = (k == 0 || SQL_SUCCEEDED(SQLMoreResults(p.st))) && readResult(p, runs[k], b);
                whole = whole && (status[k] == SQL_PARAM_SUCCESS || status[k] == SQL_PARAM_SUCCESS_WITH_INFO);
            }
            whole = whole && processed == count && SQLMoreResults(p.st) == SQL_NO_DATA;
        }
    } catch (const std::exception &) {
        whole = false; // each run alone says what is wrong
    }
    SQLFreeStmt(p.st, SQL_CLOSE);
    SQLSetStmtAttrW(p.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttrW(p.st, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttrW(p.st, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    if (!whole || b.stop)
        return 0;
    {
        std::lock_guard lock(worker_.mutex()); // all at once: one wake for them
        for (size_t k = 0; k < count; ++k)
            b.outcomes[from + k] = std::move(runs[k]);
        b.made = from + count;
    }
    worker_.notify();
    return count;
}

std::optional<Connection::Outcome> OdbcConnection::take(Batch &b, size_t i) {
    if (i >= b.sets.size())
        return std::nullopt;
    bool cancelled = false;
    bool ready;
    size_t until = 0;
    {
        // Waking this thread costs the worker about what a run's fetch
        // does, and the worker makes runs more slowly than this thread uses
        // them: this thread waits for several at once, woken once for all,
        // or looks again within a millisecond (a slow run among them). The
        // register of 5,000 documents through MariaDB: 0.62 s woken for
        // every run, 0.58 s for every 16 (medians of 6). The first run is
        // waited for alone: a batch may end at it, when the master's rows
        // are read out of order.
        std::lock_guard lock(worker_.mutex());
        ready = b.made > i || b.over;
        if (!ready)
            until = b.wakeAt = i == 0 ? 0 : std::min(i + kRunsPerWake - 1, b.sets.size() - 1);
    }
    running_ = true; // the guard stays while the worker has the connection
    if (!ready)
        worker_.wait([&] { return b.made > until || b.over; },
                     [&] {
                         if (!cancelled && pr::cancel::requested()) {
                             cancelled = true;
                             b.stop = true;
                             SQLCancel(b.prepared->st);
                         }
                     },
                     [&] { return b.made > i; });
    running_ = false;
    if (cancelled) {
        closeGuard();
        throw CancelledError();
    }
    Run run;
    {
        std::lock_guard lock(worker_.mutex());
        if (b.made <= i || b.outcomes[i].tooBig)
            return std::nullopt;
        run = std::move(b.outcomes[i]);
    }
    Outcome o;
    o.error = run.error;
    if (o.error.isEmpty()) {
        const Prepared &p = *b.prepared;
        o.result.columns = p.columns;
        try {
            for (size_t row = 0, span = 0, at = 0; row < run.rows; ++row)
                o.result.addRow(run.cells.row(p.ctypes, span, at));
        } catch (const DbError &e) {
            o.error = e.message();
        }
    }
    if (!o.error.isEmpty())
        closeGuard(); // a failed statement may have ended the guard's transaction
    return o;
}

// The connection is needed for something else: the worker stops after the
// run under way, and the runs not made are the caller's to make.
void OdbcConnection::settle() noexcept {
    if (!batch_)
        return;
    Batch &b = *batch_;
    b.stop = true;
    worker_.wait([&] { return b.over; }, [] {});
    b.owner = nullptr;
    batch_.reset();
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
