#pragma once
// The seam between the data sets and a database: a driver is one
// implementation of Connection plus a header with its factory
// (sqlite_connection.h, pg_connection.h).
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/field.h"
#include "platform/db/localzone.h"
#include "platform/db/rowstore.h"

namespace pr::db {

// The open database the queries run on. The SQLite driver adopts the host's
// sqlite3*; a PostgreSQL driver adopts a PGconn* the same way.
//
// The connection is the host's: a print call never writes its database nor
// changes its transaction state, whatever text it is given (the host's own
// report queries included). So every driver runs only a text that is exactly
// one read-only statement (blanks, comments and one ';' may follow), and
// refuses anything else with kNotOneReadOnlyStatement before any of it runs.
// SQLite checks the prepared statement (sqlite3_stmt_readonly, no transaction
// control, attach or pragma); a server driver runs the statement inside a
// read-only transaction of its own (SET TRANSACTION READ ONLY, or a read-only
// savepoint within the host's open transaction) and refuses several statements.
// Within a print call (beginCall ... endCall) a driver may keep that guard
// from one statement to the next; it gives it back before the host's own
// code runs (platform/common/hostturn.h) and when the call ends.
class Connection {
public:
    virtual ~Connection() = default;
    struct Column { QString name; QString declaredType; };
    // Drivers set columns, then fill a result through addRow() only: each cell
    // in its storage form (see SqlQuery). addRow turns it into the field's
    // native value and keeps it in the row store, and stops a result that
    // passes [Database] MaxRows or MaxResultMB with a DbError naming the limit.
    struct Result {
        std::vector<Column> columns;
        void addRow(std::vector<QVariant> &&cells);
        // Field types by column: from the declared type, else from the first
        // stored value (text when there is none).
        FieldType type(size_t column) const;
        RowStore rows;

    private:
        void begin();
        std::vector<FieldType> types_;
        bool begun_ = false;
        qint64 maxRows_ = 0;
        size_t maxBytes_ = 0;
    };
    using Params = std::vector<std::pair<QString, QVariant>>;
    // Runs sql with named parameters (":name") bound by value; throws DbError.
    Result run(const QString &sql, const Params &params) { return runReadOnly(sql, params); }
    // What a driver implements: run() with the read-only guarantee above.
    virtual Result runReadOnly(const QString &sql, const Params &params) = 0;
    // Several runs of one text at once, for a driver whose every statement
    // waits on a server (batches()): the outcomes of sets[0], sets[1]... in
    // order, as run() would give them one after another, each a result or
    // the message it would have thrown. It may stop early (after a failure,
    // or when it cannot batch the text yet): the rest were not run. A
    // cancel is thrown as from run().
    struct Outcome {
        Result result;
        QString error; // empty: result holds the rows
    };
    // What runEach hands back, taken in order, each once. A driver may still
    // be making the later runs while the caller works with the first ones.
    class Runs {
    public:
        // Dropping them drops what was not taken; a run not yet made is not made.
        virtual ~Runs() = default;
        // The outcome of sets[i], waiting for it (the user's cancel polled,
        // and thrown as from run()); nothing when it was not run: the caller
        // runs it itself.
        virtual std::optional<Outcome> take(size_t i) = 0;
    };
    // Runs already made, for a driver that makes them all before it returns.
    static std::unique_ptr<Runs> madeRuns(std::vector<Outcome> outcomes);
    virtual bool batches() const { return false; }
    virtual std::unique_ptr<Runs> runEach(const QString &sql, const std::vector<Params> &sets);

    // A print call begins: until endCall() a driver may keep what guards the
    // call's statements (a read-only setting, a transaction of its own) from
    // one statement to the next. Outside a call each statement is guarded alone.
    void beginCall() {
        calls_ = nextCallMark();
        reloadLocalZone(); // once a call: the zone file may have been replaced since
        callBegins();
    }
    // The print call ends: a driver drops what it kept on the server for the
    // call's statements, so the host's session is left as it came.
    void endCall() {
        calls_ = nextCallMark();
        callEnds();
    }
    // Changes when a call begins or ends, and is never the same for two
    // connections: what was fetched ahead serves one call on one connection.
    quint64 callMark() const { return calls_; }
    // Lets go of the handle without closing it.
    virtual void detach() = 0;
    virtual bool attached() const = 0;

protected:
    virtual void callBegins() {}
    virtual void callEnds() {}

private:
    static quint64 nextCallMark() {
        static std::atomic<quint64> last{0};
        return ++last;
    }
    quint64 calls_ = nextCallMark();
};

inline constexpr const char *kNotOneReadOnlyStatement = "the report query must be a single read-only statement";

// A host text's mistakes, in the host author's words.
inline QString emptyQueryMessage() {
    return QStringLiteral("the query text is empty: it holds no statement (only blanks, comments or ';')");
}
inline QString unfilledMarkerMessage(const QString &marker) {
    return QStringLiteral("the query uses the parameter marker %1, which nothing fills: a query text is run as "
                          "written, so put the value itself into it")
        .arg(marker);
}
inline QString unfilledParameterMessage(const QString &name) {
    return QStringLiteral("the query uses the parameter :%1, which this report does not fill").arg(name);
}

} // namespace pr::db
