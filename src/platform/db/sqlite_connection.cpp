// The SQLite driver: runs queries on the host's open sqlite3 handle.
//
// The handle belongs to the host. This driver never opens one and never closes
// one; detach() only forgets it. It runs one read-only statement and nothing
// else (see Connection): the text is prepared, which changes nothing, and
// refused before the first step when it holds a second statement, when SQLite
// says the statement may write, or when it is not a query at all. SQLite counts
// transaction control (begin, commit, savepoint) as read-only, and attach or a
// pragma change the host's connection without writing a file, so only
// select, with and values may start the statement.
//
// SQLite also calls statements read-only that run code or write through a
// side door: a table-valued pragma (pragma_optimize runs ANALYZE),
// load_extension(), a function of the host's that writes. So while statements
// of ours are prepared and stepped, the connection itself refuses every change
// and every code load (the call's guard): query_only on, extension loading
// off, and an authorizer that admits reading, functions other than
// load_extension, and the pragmas that only report.
//
// Within a print call (beginCall) the guard is taken by its first statement
// and kept for the next ones: reading and setting query_only costs three statements
// prepared, which a report that looks up a few rows per document would pay
// thousands of times. It goes back to the host's settings when the call ends
// (endCall, also after a failure or a cancel), on detach, and whenever the
// host's own code may run meanwhile (see hostturn.h). Outside a call each
// statement gives it back when it is done. The authorizer and the
// progress handler cannot be read back, so the host's are not restored (see
// printara.h).
//
// On the host's turns within a call the authorizer stays, admitting
// everything while no statement of ours runs: setting an authorizer expires
// every prepared statement on the connection, and giving it back at each
// turn (a status line or a listener's call per page) made every kept
// statement prepare again about once a page. It is set again only when what
// it guards may have changed: the host prepared a statement in its turn (one
// prepared under the idle authorizer would run unchecked inside ours), or
// something expired the connection's statements (the host set an authorizer
// of its own). The same idle authorizer tells that the host's query_only is
// as it was: changing it takes preparing a pragma. (Turning extension loading
// off and on again expires the statements too; a host that leaves it on pays
// that on each of its turns.)
//
// Prepared statements are kept per SQL text for the life of the adoption,
// each reset once its rows are read (so no read transaction stays open), and
// all finalized on detach, so the host can close its connection afterwards.
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/sqlite_connection.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <atomic>

namespace pr::db {

namespace {

// A host's query text with a parameter that nothing gives a value: said in
// the host author's words, not the driver's.
QString unfilledMarker(const QString &marker) {
    return QStringLiteral("the query uses the parameter marker %1, which nothing fills: a query text is run as "
                          "written, so put the value itself into it").arg(marker);
}
QString unfilledParameter(const QString &name) {
    return QStringLiteral("the query uses the parameter :%1, which this report does not fill").arg(name);
}

// Ends the use of a kept statement: no step in progress, no bound value held.
class InUse {
public:
    explicit InUse(sqlite3_stmt *s) : s_(s) {}
    ~InUse() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    InUse(const InUse &) = delete;
    InUse &operator=(const InUse &) = delete;

private:
    sqlite3_stmt *s_;
};

// Pragmas that only report (schema, lists, checks, the connection's settings
// read without a value). Anything else -- optimize, a setting given a value,
// and any pragma SQLite adds later -- is refused while a statement of ours runs.
bool reportingPragma(const char *name, const char *value) {
    static const char *const withArgument[] = {"table_info",      "table_xinfo",       "table_list",
                                               "index_info",      "index_xinfo",       "index_list",
                                               "foreign_key_list", "foreign_key_check", "integrity_check",
                                               "quick_check"};
    static const char *const withoutArgument[] = {
        "collation_list", "compile_options", "database_list", "function_list", "module_list",  "pragma_list",
        "data_version",   "schema_version",  "user_version",  "application_id", "encoding",    "page_size",
        "page_count",     "freelist_count",  "journal_mode",  "foreign_keys",  "query_only",   "busy_timeout",
        "cache_size",     "synchronous",     "temp_store",    "auto_vacuum",   "locking_mode", "recursive_triggers"};
    if (!name)
        return false;
    for (const char *n : withArgument)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    if (value)
        return false;
    for (const char *n : withoutArgument)
        if (sqlite3_stricmp(name, n) == 0)
            return true;
    return false;
}

bool allowed(int action, const char *arg1, const char *arg2) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return true;
    case SQLITE_FUNCTION:
        return !arg2 || sqlite3_stricmp(arg2, "load_extension") != 0;
    case SQLITE_PRAGMA:
        return reportingPragma(arg1, arg2);
    default:
        return false;
    }
}

// What the authorizer reads and records.
struct Watch {
    bool running = false;      // a statement of ours is being prepared or stepped
    bool setting = false;      // the guard's own pragmas are being prepared
    bool denied = false;       // the authorizer refused something in this statement
    bool hostPrepared = false; // the host prepared a statement while none of ours ran
};

// Records a refusal (in denied) so the failure it causes, whichever way
// SQLite reports it, reads as the refusal of a statement that is not read-only.
// Between our statements (the host's turn) it admits everything and notes
// that the host prepared something.
int authorize(void *watch, int action, const char *arg1, const char *arg2, const char *, const char *) {
    auto *w = static_cast<Watch *>(watch);
    if (w->setting)
        return SQLITE_OK;
    if (!w->running) {
        w->hostPrepared = true;
        return SQLITE_OK;
    }
    if (allowed(action, arg1, arg2))
        return SQLITE_OK;
    w->denied = true;
    return SQLITE_DENY;
}

// Between steps of the database engine: a user's cancel stops the statement
// (and is recorded in *cancelled: the poll may answer only once).
int progress(void *cancelled) {
    if (!pr::cancel::requested())
        return 0;
    *static_cast<bool *>(cancelled) = true;
    return 1;
}
constexpr int kProgressSteps = 1000; // virtual-machine steps between polls

// Past blanks and SQL comments ("-- to the end of the line", "/* ... */").
const char *skipBlanks(const char *p, const char *end) {
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
            ++p;
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && !(end - p >= 2 && p[0] == '*' && p[1] == '/'))
                ++p;
            p = p < end ? p + 2 : end;
        } else {
            return p;
        }
    }
}

// Whether the statement at p starts with a keyword other than select, with or
// values. A word that is no keyword is left to the parser's syntax error.
bool startsWithAnotherKeyword(const char *p, const char *end) {
    const char *w = p;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    const QByteArray word = QByteArray(w, int(p - w)).toLower();
    if (word == "select" || word == "with" || word == "values")
        return false;
    return sqlite3_keyword_check(word.constData(), int(word.size())) != 0;
}

QString isoText(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::QDateTime: {
        // The form SQLite's own date functions read and write.
        const QDateTime dt = v.toDateTime();
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// The connection's query_only flag. SQLite reads and sets a flag pragma while
// it prepares the statement (the value read is fixed in the statement, so
// none of these is kept); a set is prepared and then dropped unrun, because
// running it would expire every prepared statement on the connection, the
// host's and the kept ones. Should a later SQLite set it only when run, the
// first read-back sees that and runs it from then on.
int prepareOnly(sqlite3 *db, const char *sql, bool step) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    int value = 0;
    if (step && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return value;
}
bool queryOnly(sqlite3 *db) { return prepareOnly(db, "PRAGMA query_only", true) != 0; }
void setQueryOnly(sqlite3 *db, bool on) {
    // Checked once per process: each check is one prepare more.
    static std::atomic<bool> setWhenPrepared{false};
    const char *sql = on ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0";
    prepareOnly(db, sql, false);
    if (setWhenPrepared.load(std::memory_order_relaxed))
        return;
    if (queryOnly(db) == on)
        setWhenPrepared = true;
    else
        prepareOnly(db, sql, true);
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3 *db) : db_(db) {}
    ~SqliteConnection() override {
        disarm();
        finalizeAll();
    }

    Result runReadOnly(const QString &sql, const Params &params) override {
        if (!db_)
            throw DbError(QStringLiteral("The database connection is not attached"));
        const QByteArray text = sql.toUtf8();
        const char *from = text.constData();
        const char *end = from + text.size();
        // Blanks, comments and empty statements before the first real one.
        while ((from = skipBlanks(from, end)) < end && *from == ';')
            ++from;
        if (from == end)
            throw DbError(QStringLiteral("the query text is empty: it holds no statement (only blanks, comments or ';')"));
        // Checked before the text is prepared: preparing a pragma already sets
        // some of the connection's flags.
        if (startsWithAnotherKeyword(from, end))
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));

        if (!guard_.armed)
            arm();
        Running running(*this);
        const QByteArray key = QByteArray::fromRawData(from, int(end - from));
        sqlite3_stmt *raw = kept(key);
        InUse use(raw);
        bind(raw, params);

        Result result;
        // The columns are read after the first step: a kept statement is
        // prepared again there when the schema has changed, and "select *"
        // may then have other columns.
        int rc = sqlite3_step(raw);
        const int columns = sqlite3_column_count(raw);
        result.columns.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            const char *decl = sqlite3_column_decltype(raw, c);
            result.columns.push_back({QString::fromUtf8(sqlite3_column_name(raw, c)),
                                      decl ? QString::fromUtf8(decl) : QString()});
        }
        std::vector<QVariant> row;
        for (;; rc = sqlite3_step(raw)) {
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                throwStepError(rc);
            row.assign(static_cast<size_t>(columns), QVariant());
            for (int c = 0; c < columns; ++c)
                row[size_t(c)] = cell(raw, c);
            result.addRow(std::move(row));
        }
        return result;
    }

    void callBegins() override { inCall_ = true; }
    void callEnds() override {
        inCall_ = false;
        disarm();
    }

    void detach() override {
        inCall_ = false;
        disarm();
        finalizeAll();
        db_ = nullptr;
    }
    bool attached() const override { return db_ != nullptr; }

private:
    // Read-only for the call: see the top of this file.
    struct Guard {
        bool armed = false;       // query_only, extension loading and the progress handler are ours
        bool authorizing = false; // our authorizer is installed (it may stay over the host's turns)
        Watch watch;
        bool cancelled = false; // the user's cancel interrupted this statement
        bool hostQueryOnly = false;
        int loadExtension = 0;
        sqlite3_stmt *sentinel = nullptr; // prepared after our authorizer: expired when anything expired them
    };
    // Marks the statement that runs; a refusal or a cancel is its own.
    // Outside a call the guard goes with the statement.
    class Running {
    public:
        explicit Running(SqliteConnection &c) : c_(c) {
            c_.guard_.watch.running = true;
            c_.guard_.watch.denied = c_.guard_.cancelled = false;
        }
        ~Running() {
            c_.guard_.watch.running = false;
            if (!c_.inCall_)
                c_.disarm();
        }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        SqliteConnection &c_;
    };
    // The guard's own pragmas pass the authorizer unremarked.
    class Setting {
    public:
        explicit Setting(Watch &w) : w_(w) { w_.setting = true; }
        ~Setting() { w_.setting = false; }
        Setting(const Setting &) = delete;
        Setting &operator=(const Setting &) = delete;

    private:
        Watch &w_;
    };

    // Whether the installed authorizer still guards every statement that may
    // run: none was prepared past it and nothing replaced it.
    bool authorizerHolds() const {
        return guard_.authorizing && !guard_.watch.hostPrepared && guard_.sentinel &&
               !sqlite3_expired(guard_.sentinel);
    }

    void arm() {
        const bool fresh = !authorizerHolds();
        {
            // What may throw comes first, before anything is changed.
            Setting own(guard_.watch);
            if (fresh)
                guard_.hostQueryOnly = queryOnly(db_);
            if (!guard_.hostQueryOnly) {
                try {
                    setQueryOnly(db_, true);
                } catch (const Error &) {
                    try {
                        setQueryOnly(db_, false); // the set may have been made before its read-back failed
                    } catch (const Error &) {
                    }
                    throw;
                }
            }
        }
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, -1, &guard_.loadExtension);
        if (guard_.loadExtension)
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        if (fresh) {
            sqlite3_set_authorizer(db_, authorize, &guard_.watch);
            guard_.authorizing = true;
            guard_.watch.hostPrepared = false;
            renewSentinel();
        }
        sqlite3_progress_handler(db_, kProgressSteps, progress, &guard_.cancelled);
        guard_.armed = true;
        pr::hostturn::hold(&SqliteConnection::hostTurn, this);
    }

    void renewSentinel() noexcept {
        sqlite3_finalize(guard_.sentinel);
        guard_.sentinel = nullptr;
        Setting own(guard_.watch);
        if (sqlite3_prepare_v2(db_, "select 1", -1, &guard_.sentinel, nullptr) != SQLITE_OK) {
            sqlite3_finalize(guard_.sentinel); // out of memory: the next arm installs the authorizer again
            guard_.sentinel = nullptr;
        }
    }

    // The host's settings back, in reverse order, but for the authorizer,
    // which stays idle until the call ends; never throws.
    void giveBack() noexcept {
        if (!guard_.armed || !db_)
            return;
        pr::hostturn::letGo(this);
        guard_.armed = false;
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        if (guard_.loadExtension)
            sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        try {
            Setting own(guard_.watch);
            if (!guard_.hostQueryOnly)
                setQueryOnly(db_, false);
        } catch (const Error &) {
            // Preparing a pragma fails only when the connection is out of memory.
        }
    }

    // All of the guard gone: the call ended, or the statement outside one.
    void disarm() noexcept {
        giveBack();
        if (!guard_.authorizing || !db_)
            return;
        guard_.authorizing = false;
        sqlite3_finalize(guard_.sentinel);
        guard_.sentinel = nullptr;
        sqlite3_set_authorizer(db_, nullptr, nullptr);
    }

    // A statement that runs keeps the guard: the host's code runs inside it
    // (the cancel poll), as it would in a function of the host's.
    static void hostTurn(void *self) {
        auto *c = static_cast<SqliteConnection *>(self);
        if (!c->guard_.watch.running)
            c->giveBack();
    }

    // The prepared statement of a text, checked once when it is first prepared.
    sqlite3_stmt *kept(const QByteArray &text) {
        const auto it = statements_.find(text);
        if (it != statements_.end()) {
            it->lastUse = ++uses_;
            return it->statement;
        }
        // A text this long is a host's one-off (a list of thousands of ids):
        // one such is kept at a time, the last gone before the next is
        // prepared, so their programs do not pile up. Measured with card runs
        // of 130,000 ids each: every run kept 16 MB more without this (up to
        // 64 runs' worth until freedll); with it the process stays level.
        if (text.size() > kLongText)
            statements_.removeIf([](const auto &k) {
                if (k.key().size() <= kLongText)
                    return false;
                sqlite3_finalize(k.value().statement);
                return true;
            });
        sqlite3_stmt *raw = nullptr;
        const char *rest = nullptr; // what follows the statement
        const char *end = text.constData() + text.size();
        const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &raw, &rest);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            if (rc == SQLITE_AUTH || guard_.watch.denied)
                throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
        if (!raw)
            throw DbError(QStringLiteral("the query text is empty: it holds no statement (only blanks, comments or ';')"));
        if (skipBlanks(rest ? rest : end, end) != end || !sqlite3_stmt_readonly(raw)) {
            sqlite3_finalize(raw);
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        }
        if (statements_.size() >= kKeptStatements)
            forgetLeastUsed();

        // A deep copy: the key must outlive the caller's text.
        statements_.insert(QByteArray(text.constData(), text.size()), {raw, ++uses_});
        return raw;
    }

    void forgetLeastUsed() {
        auto oldest = statements_.begin();
        for (auto it = statements_.begin(); it != statements_.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        sqlite3_finalize(oldest->statement);
        statements_.erase(oldest);
    }

    void finalizeAll() {
        for (const Kept &k : std::as_const(statements_))
            sqlite3_finalize(k.statement);
        statements_.clear();
    }

    [[noreturn]] void throwStepError(int rc) const {
        if (rc == SQLITE_INTERRUPT && guard_.cancelled)
            throw CancelledError();
        // A write or a refused action reached only while the statement runs
        // (a pragma function, a function of the host's that writes).
        if (guard_.watch.denied || rc == SQLITE_AUTH || (rc & 0xff) == SQLITE_READONLY)
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

    // Every parameter of the statement is bound by value, matched to the given
    // names without regard to letter case; the SQL text itself is never changed.
    void bind(sqlite3_stmt *s, const Params &params) {
        const int count = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= count; ++i) {
            const char *rawName = sqlite3_bind_parameter_name(s, i);
            if (!rawName)
                throw DbError(unfilledMarker(QStringLiteral("?")));
            const QString name = QString::fromUtf8(rawName + 1); // without ':', '@' or '$'
            // "?1" or "$1": a marker by number, which no report fills.
            const bool numbered = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
            const QVariant *value = nullptr;
            for (const auto &p : params)
                if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
                    value = &p.second;
                    break;
                }
            if (!value)
                throw DbError(numbered ? unfilledMarker(QString::fromUtf8(rawName)) : unfilledParameter(name));
            int rc = SQLITE_OK;
            const QVariant &v = *value;
            if (v.isNull()) {
                rc = sqlite3_bind_null(s, i);
            } else {
                switch (v.metaType().id()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                    rc = sqlite3_bind_int64(s, i, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(s, i, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    rc = sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray t = isoText(v).toUtf8();
                    rc = sqlite3_bind_text64(s, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
    }

    static QVariant cell(sqlite3_stmt *s, int c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(s, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(s, c);
        case SQLITE_TEXT: {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
            return QString::fromUtf8(t, sqlite3_column_bytes(s, c));
        }
        case SQLITE_BLOB: {
            const void *b = sqlite3_column_blob(s, c);
            return QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(s, c));
        }
        default:
            return QVariant();
        }
    }

    struct Kept {
        sqlite3_stmt *statement;
        quint64 lastUse;
    };
    // Enough for every text of the reports and a host's own few; the least
    // recently used goes when a new one would pass it.
    static constexpr qsizetype kKeptStatements = 64;
    static constexpr qsizetype kLongText = 64 * 1024;

    sqlite3 *db_;
    Guard guard_;
    bool inCall_ = false;
    QHash<QByteArray, Kept> statements_;
    quint64 uses_ = 0;
};

} // namespace

std::unique_ptr<Connection> adoptSqlite(void *sqlite3Handle) {
    if (!sqlite3Handle)
        throw DbError(QStringLiteral("No open database handle to adopt"));
    return std::make_unique<SqliteConnection>(static_cast<sqlite3 *>(sqlite3Handle));
}

} // namespace pr::db
