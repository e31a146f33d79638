// The PostgreSQL driver: runs queries on the host's open libpq connection.
//
// Design notes
//  1. The connection is the host's. The driver never connects, logs in or
//     closes it; detach() only forgets it. Whatever a call does, the
//     connection leaves it as it came: the same transaction state and the
//     same session settings.
//  2. Every statement runs inside a read-only transaction of the driver's
//     own (no host transaction open) or inside a savepoint made read-only
//     (host transaction open), and that transaction or savepoint is always
//     rolled back (see note 8 for when): the server refuses any write, and
//     the few session settings the driver needs (date style, client
//     encoding) are SET LOCAL and go with the rollback. Statements that a read-only transaction
//     still allows but that act on the session or the transaction (set,
//     listen, lock, prepare, copy, transaction control...) are refused
//     before anything is sent, as is a text of several statements.
//  3. Named parameters (":name") become the server's positional ones ($1...)
//     and travel as values, apart from the text.
//  4. Rows arrive one at a time (single-row mode), so a large result never
//     sits whole in libpq's memory; a result the row store refuses, a cancel
//     by the user or an error cancels the query on the server and drains what
//     is under way, so the connection stays usable.
//  5. Results come in the text format: every type, also the ones this driver
//     does not decode (interval, uuid, enums, arrays), then prints as the
//     server writes it; the common ones are decoded here.
//  6. A statement costs one round trip: the opening, the statement, the
//     rollback and a sync go out together in libpq's pipeline mode. Reports
//     that look up a few rows per card run thousands of statements, and three
//     round trips each made them wait on the socket more than on the server.
//  7. Those reports run the same few texts once per card, with the document's
//     id as a parameter; parsing and planning each anew cost the server several
//     times what running it does. So a text met a second time within a print
//     call becomes a named prepared statement (prepared in the same round
//     trip), and endCall() deallocates them all before the call returns:
//     prepared statements belong to the session, not to the transaction that
//     is rolled back, and the host's session must end the call as it began.
//  8. Within a print call (beginCall) the transaction or savepoint of the
//     call's first statement stays open for its next ones, so a statement
//     sends neither an opening nor a closing, and the server takes its locks
//     and revalidates its plans once. It is rolled back when the call ends
//     (also after a failure or a cancel), when a statement fails in it (the
//     next one opens anew), on detach, and before the host's own code may
//     run (hostturn.h): between the driver's statements the connection is
//     never the host's to use. A server that ends transactions which idle
//     or last (idle_in_transaction_session_timeout, transaction_timeout),
//     asked in the first round trip of the call, gets one per statement
//     as outside a call: ending it would end the host's session.
//  9. A detail runs its text once per row of its master (a report's
//     per-document lookups). Each run waiting on its own round trip made the
//     register wait on the socket more than the server worked, so the data
//     set hands over the runs for the master's next rows (runEach) and they
//     go out together, each its own result or its own failure; a failure
//     aborts the call's transaction, so the runs after it are not counted
//     as run, and the call's next statement opens anew.
// 10. Some things a query may do are no part of any transaction, so the
//     rollback does not undo them: session-level advisory locks, a dblink
//     connection or what it commits elsewhere, a server file written or
//     read, a signal to another backend. A text that calls such a function
//     by name is refused before anything is sent (pg_text.h). A function
//     of the host's that takes a session lock on its way is not seen in the
//     text: the session's advisory locks are read at the call's first
//     opening, and those added since are released whenever the host's code
//     may run next (the end of the call, the host's turn). What cannot be
//     seen at all (a function of the host's that writes through dblink) is
//     for the server to refuse: [Database] ReportRole makes every opening
//     SET LOCAL ROLE to a role granted only what reports read.
// 11. A connection the host has in pipeline mode is its own commands under
//     way: refused as busy and left so. Any failure, the server ending the
//     session included, reads what is queued to the end, so the connection
//     goes back out of pipeline mode, and the error is the server's first.
//
// The parts, one file each: pg_text (a statement text as the server gets
// it, notes 3 and 10), pg_values (values both ways, note 5), pg_roundtrip
// (the one round trip, notes 4, 6 and 11), pg_session (the read-only guard
// and the host's state it returns to, notes 2, 8 and 10), pg_statements (the
// statement cache, note 7). This file is the Connection adapter that runs them in order, and
// the batch of note 9.
#include "platform/db/pg_connection.h"

#include "platform/common/error.h"
#include "platform/db/pg_roundtrip.h"
#include "platform/db/pg_session.h"
#include "platform/db/pg_statements.h"
#include "platform/db/pg_text.h"
#include "platform/db/pg_values.h"

#include "platform/db/libpq_loader.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>

namespace pr::db {

namespace {

using namespace pg;

// Whether the memory at p can be read, without touching it: a pointer that
// is not a live object must not crash the host on the first look.
bool readable(const void *p, size_t n) {
    char probe[256];
    if (n > sizeof probe)
        n = sizeof probe;
    iovec local{probe, n};
    iovec remote{const_cast<void *>(p), n};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == ssize_t(n);
}

class PgConnection final : public Connection {
public:
    explicit PgConnection(PGconn *c) : c_(c) {}

    Result runReadOnly(const QString &sql, const Params &params) override {
        const Scanned st = checked(sql);
        const Bound bound = bindParams(st, params);
        const Statements::Use use = statements_.use(bound.key);
        const Session::Plan plan = session_.plan();
        Result result;
        Session::Running running(session_);
        enterPipeline(c_);
        session_.sending(); // until every answer is read
        bool again = false;
        try {
            again = roundTrip(st, bound, use, plan, result);
        } catch (const DbError &) {
            statements_.lost();
            if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
                abandon();
            throw;
        } catch (...) {
            statements_.lost();
            abandon();
            throw;
        }
        if (again)
            return runReadOnly(sql, params);
        session_.settle();
        return result;
    }

    // Note 9: a detail's runs for its master's next rows, one round trip for
    // them all. Only a text already prepared, inside the call's transaction
    // or savepoint (which a first run opens); otherwise nothing is run here
    // and the caller runs the text alone.
    bool batches() const override { return true; }

    std::unique_ptr<Runs> runEach(const QString &sql, const std::vector<Params> &sets) override {
        return madeRuns(pipelined(sql, sets));
    }

private:
    std::vector<Outcome> pipelined(const QString &sql, const std::vector<Params> &sets) {
        std::vector<Outcome> out;
        if (!c_ || !session_.holding() || PQstatus(c_) != CONNECTION_OK ||
            PQtransactionStatus(c_) != PQTRANS_INTRANS || PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
            return out;
        const Scanned st = statements_.scanned(sql);
        if (st.empty || st.several || refusedFirstWord(st.firstWord) || !st.marker.isEmpty() ||
            !refusedCall(st).isEmpty())
            return out;
        QByteArray name;
        const std::vector<Bound> bound = boundAlike(st, sets, name);
        if (bound.size() < 2)
            return out;
        Session::Running running(session_);
        enterPipeline(c_);
        session_.sending();
        try {
            for (const Bound &b : bound)
                sendStatement(c_, st.text, name, b);
            sendSync(c_);
            bool failed = false;
            if (!readEach(bound.size(), out, failed))
                return out;
            endPipeline(c_);
            session_.answered();
            if (failed)
                session_.restore();
        } catch (...) {
            abandon();
            throw;
        }
        session_.settle();
        return out;
    }

public:
    void callBegins() override { session_.beginCall(); }

    void callEnds() override {
        session_.endCall();
        statements_.endCall(c_);
    }

    void detach() override {
        if (session_.holdsAny() || statements_.holdsAny())
            endCall();
        session_.detach();
        c_ = nullptr;
    }
    bool attached() const override { return c_ != nullptr; }

private:
    // The text as the server gets it, refused before anything is sent when it
    // is not one statement that may be a query.
    Scanned checked(const QString &sql) {
        if (!c_)
            throw DbError(QStringLiteral("The database connection is not attached"));
        Scanned st = statements_.scanned(sql);
        if (st.empty)
            throw DbError(QStringLiteral("the query text is empty: it holds no statement (only blanks, comments or ';')"));
        if (st.several || refusedFirstWord(st.firstWord))
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        // The server would answer that its bind message supplies no parameters.
        if (!st.marker.isEmpty())
            throw DbError(QStringLiteral("the query uses the parameter marker %1, which nothing fills: a query text "
                                         "is run as written, so put the value itself into it")
                              .arg(QString::fromLatin1(st.marker)));
        const QByteArray call = refusedCall(st);
        if (!call.isEmpty())
            throw DbError(QStringLiteral("the report query calls %1(), which acts outside the report's read-only "
                                         "transaction")
                              .arg(QString::fromUtf8(call)));
        return st;
    }

    // One statement's round trip (note 6): the guard's opening (when nothing
    // is open yet), a prepare (its second run in the call), the statement,
    // the guard's closing (unless it is kept) and a sync go out together, and
    // their answers are read in that order. True when the prepared statement's
    // name was the host's, so the text is to run again unprepared.
    bool roundTrip(const Scanned &st, const Bound &bound, const Statements::Use &use, const Session::Plan &plan,
                   Result &result) {
        session_.sendOpening(plan);
        if (use.prepareNow)
            statements_.sendPrepare(c_, use, st.text, bound);
        sendStatement(c_, st.text, use.name, bound);
        session_.sendClosing(plan);
        sendSync(c_);

        QString failure;
        bool taken = false, refused = false;
        try {
            session_.readOpening(plan, failure);
            taken = use.prepareNow && statements_.readPrepare(c_, bound.key, use, failure.isEmpty(), failure);
            if (failure.isEmpty()) {
                PQsetSingleRowMode(c_);
                readRows(c_, result, failure, refused);
            } else {
                readCommand(c_, failure); // the statement, skipped
            }
            session_.readClosing(plan, failure);
            endPipeline(c_);
        } catch (const DbError &) {
            // A server that ends the session says why before it closes the
            // connection: that is the cause, not the closing.
            if (!failure.isEmpty())
                throw DbError(failure);
            throw;
        }
        session_.answered();
        // A failed statement aborted what was open; a server that ends idle
        // transactions must not find ours waiting between statements.
        if (!failure.isEmpty() || refused || taken || session_.keepsNothing())
            session_.restore();
        if (taken)
            return true;
        if (refused)
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        if (!failure.isEmpty())
            throw DbError(failure);
        return false;
    }

    // The leading sets that bind to one prepared statement (its name into
    // name): a set whose values do not bind, or bind to another statement (a
    // null among them), ends the batch; run alone, it says why.
    std::vector<Bound> boundAlike(const Scanned &st, const std::vector<Params> &sets, QByteArray &name) const {
        std::vector<Bound> bound;
        for (const Params &p : sets) {
            Bound b;
            try {
                b = bindParams(st, p);
            } catch (const DbError &) {
                break;
            }
            const QByteArray n = statements_.preparedName(b.key);
            if (n.isEmpty() || (!name.isEmpty() && n != name))
                break;
            name = n;
            bound.push_back(std::move(b));
        }
        return bound;
    }

    // The batch's answers, one outcome each, until one fails (failed): the
    // server skipped the rest in the aborted transaction, so they are read
    // and not counted. False when a result the row store refused stopped the
    // round trip: its own outcome, the rest drained.
    bool readEach(size_t n, std::vector<Outcome> &out, bool &failed) {
        for (size_t i = 0; i < n; ++i) {
            if (failed) {
                QString skipped;
                readCommand(c_, skipped);
                continue;
            }
            Outcome o;
            QString failure;
            bool refused = false;
            PQsetSingleRowMode(c_);
            try {
                readRows(c_, o.result, failure, refused);
            } catch (const DbError &e) {
                abandon();
                o.error = e.message();
                out.push_back(std::move(o));
                return false;
            }
            if (refused)
                o.error = QString::fromLatin1(kNotOneReadOnlyStatement);
            else if (!failure.isEmpty())
                o.error = failure;
            failed = !o.error.isEmpty();
            out.push_back(std::move(o));
        }
        return true;
    }

    // A round trip stopped half way: what is under way goes, and so does
    // whatever of the guard is open.
    void abandon() noexcept {
        drain(c_);
        session_.restore();
    }

    PGconn *c_;
    Session session_{c_};
    Statements statements_;
};

} // namespace

std::unique_ptr<Connection> adoptPostgres(void *pgconnHandle) {
    if (!pgconnHandle)
        throw DbError(QStringLiteral("No open database handle to adopt"));
    // libpq keeps no mark of its own in a PGconn, so the handle is checked by
    // what a live, idle connection shows: readable memory, an open session of
    // the current protocol and a socket that is one.
    const auto notOne = [] {
        return DbError(QStringLiteral("The database handle is not an open PostgreSQL connection"));
    };
    if (reinterpret_cast<uintptr_t>(pgconnHandle) % alignof(void *) != 0 || !readable(pgconnHandle, 256))
        throw notOne();
    auto *c = static_cast<PGconn *>(pgconnHandle);
    if (PQstatus(c) != CONNECTION_OK || PQprotocolVersion(c) != 3 || PQserverVersion(c) <= 0)
        throw notOne();
    const int fd = PQsocket(c);
    struct stat sb {};
    if (fd < 0 || fstat(fd, &sb) != 0 || !S_ISSOCK(sb.st_mode))
        throw notOne();
    if (PQpipelineStatus(c) != PQ_PIPELINE_OFF)
        throw DbError(QStringLiteral("The PostgreSQL connection is in pipeline mode; hand it over outside it"));
    return std::make_unique<PgConnection>(c);
}

} // namespace pr::db
