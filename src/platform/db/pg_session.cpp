// The PostgreSQL driver's session guard (pg_session.h).
#include "platform/db/pg_session.h"

#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/pg_roundtrip.h"
#include "platform/settings/settings.h"

#include "platform/db/libpq_loader.h"

#include <cstring>

namespace pr::db::pg {

namespace {

// The openings set the date style and encoding the values are read in, only
// where the session's differ (libpq knows its settings); SET LOCAL, so they
// go with the rollback.
constexpr const char *kOpenOwn[] = {
    "BEGIN READ ONLY",
    "SELECT set_config('DateStyle', 'ISO, YMD', true), set_config('client_encoding', 'UTF8', true)", nullptr};
constexpr const char *kOpenOwnStyled[] = {"BEGIN READ ONLY", nullptr};
constexpr const char *kCloseOwn[] = {"ROLLBACK", nullptr};
constexpr const char *kOpenInHost[] = {
    "SAVEPOINT printara_report",
    "SELECT set_config('transaction_read_only', 'on', true), set_config('DateStyle', 'ISO, YMD', true),"
    " set_config('client_encoding', 'UTF8', true)",
    nullptr};
constexpr const char *kOpenInHostStyled[] = {"SAVEPOINT printara_report",
                                             "SELECT set_config('transaction_read_only', 'on', true)", nullptr};
constexpr const char *kCloseInHost[] = {"ROLLBACK TO SAVEPOINT printara_report", "RELEASE SAVEPOINT printara_report",
                                        nullptr};
constexpr const char *kNothing[] = {nullptr};
// The session's advisory locks, as readLocks() keeps them.
constexpr const char *kAdvisoryLocks =
    "SELECT classid::text || ' ' || objid::text || ' ' || objsubid::text || ' ' || mode AS held"
    " FROM pg_locks"
    " WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND granted";
// Timeouts that would end a transaction idling between statements
// (transaction_timeout only on servers that have it).
constexpr const char *kTimeouts = "SELECT current_setting('idle_in_transaction_session_timeout'), "
                                  "current_setting('transaction_timeout', true)";

} // namespace

Session::~Session() { forget(); }

void Session::beginCall() {
    inCall_ = true;
    noHold_ = false;
}

void Session::endCall() {
    inCall_ = false;
    noHold_ = false;
    if (c_ && (held_ != Held::None || locksKnown_))
        restore(true);
}

void Session::detach() noexcept {
    inCall_ = false;
    forget();
}

Session::Plan Session::plan() {
    const PGTransactionStatusType now = PQtransactionStatus(c_);
    if (PQstatus(c_) != CONNECTION_OK)
        throw DbError(QStringLiteral("The database connection is broken: %1").arg(errorText(c_)));
    // The host's own commands are under way: its connection is left as it is.
    if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
        throw DbError(QStringLiteral("The database connection is busy: the host has it in pipeline mode"));
    if (held_ != Held::None && now != PQTRANS_INTRANS)
        forget(); // ended by someone else: nothing of ours is open any more
    if (held_ == Held::None) {
        if (now == PQTRANS_INERROR)
            throw DbError(QStringLiteral("The host's transaction has failed; the report can run only after it "
                                         "is rolled back"));
        if (now != PQTRANS_IDLE && now != PQTRANS_INTRANS)
            throw DbError(QStringLiteral("The database connection is busy with another command"));
        hostState_ = now;
    }
    Plan p;
    p.inHost = hostState_ == PQTRANS_INTRANS;
    p.opens = held_ == Held::None;
    p.keeps = inCall_ && !noHold_;
    const char *dateStyle = PQparameterStatus(c_, "DateStyle");
    const char *encoding = PQparameterStatus(c_, "client_encoding");
    const bool styled = dateStyle && std::strncmp(dateStyle, "ISO", 3) == 0 && encoding &&
                        std::strcmp(encoding, "UTF8") == 0;
    p.opening = !p.opens ? kNothing
                : p.inHost ? (styled ? kOpenInHostStyled : kOpenInHost)
                           : (styled ? kOpenOwnStyled : kOpenOwn);
    p.closing = p.keeps ? kNothing : p.inHost ? kCloseInHost : kCloseOwn;
    p.asksTimeouts = p.opens && p.keeps && !p.inHost; // the host's own transaction idles as it would anyway
    p.asksLocks = p.opens && !locksKnown_;
    p.checksLocks = p.asksLocks && !inCall_;
    const QString role = settings::current().reportRole;
    if (p.opens && !role.isEmpty())
        p.role = "SET LOCAL ROLE \"" + role.toUtf8().replace('"', "\"\"") + '"';
    return p;
}

void Session::sendOpening(const Plan &p) {
    for (const char *const *q = p.opening; *q; ++q)
        send(c_, *q);
    if (!p.role.isEmpty())
        send(c_, p.role.constData());
    if (p.asksLocks)
        send(c_, kAdvisoryLocks);
    if (p.asksTimeouts)
        send(c_, kTimeouts);
}

void Session::sendClosing(const Plan &p) {
    for (const char *const *q = p.closing; *q; ++q)
        send(c_, *q);
    if (p.checksLocks)
        send(c_, kAdvisoryLocks);
}

void Session::readOpening(const Plan &p, QString &failure) {
    for (const char *const *q = p.opening; *q; ++q)
        readCommand(c_, failure);
    if (!p.role.isEmpty())
        readCommand(c_, failure);
    if (p.opens && p.keeps && failure.isEmpty())
        held_ = p.inHost ? Held::Savepoint : Held::Own;
    if (p.asksLocks) {
        readLocks(failure.isEmpty() ? &locksBefore_ : nullptr);
        locksKnown_ = failure.isEmpty();
    }
    if (p.asksTimeouts && readTimeouts(failure))
        noHold_ = true;
}

void Session::readClosing(const Plan &p, QString &failure) {
    for (const char *const *q = p.closing; *q; ++q)
        readCommand(c_, failure);
    if (p.checksLocks) {
        readLocks(failure.isEmpty() ? &locksAfter_ : nullptr);
        locksAfterKnown_ = failure.isEmpty();
    }
}

// The answer to kAdvisoryLocks (none kept when into is null: a failure
// before it skipped it).
void Session::readLocks(QSet<QByteArray> *into) {
    if (into)
        into->clear();
    readResults(c_, [&](const PGresult *r) {
        if (into && PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int row = 0; row < PQntuples(r); ++row)
                into->insert(QByteArray(PQgetvalue(r, row, 0)));
    });
}

// The answer to kTimeouts: true when the server ends a transaction that
// idles or lasts (then the driver keeps nothing open between statements).
bool Session::readTimeouts(QString &failure) {
    bool set = false;
    readResults(c_, [&](const PGresult *r) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_TUPLES_OK && PQntuples(r) == 1) {
            for (int col = 0; col < PQnfields(r); ++col)
                if (!PQgetisnull(r, 0, col) && std::strcmp(PQgetvalue(r, 0, col), "0") != 0)
                    set = true;
        } else if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && failure.isEmpty()) {
            failure = errorText(c_, r);
        }
    });
    return set;
}

void Session::settle() {
    if (PQtransactionStatus(c_) != (held_ != Held::None ? PQTRANS_INTRANS : hostState_))
        throw DbError(QStringLiteral("The database connection's transaction state changed during the report"));
    if (held_ != Held::None || locksKnown_)
        pr::hostturn::hold(&Session::hostTurn, this);
}

void Session::restore(bool toHost) noexcept {
    const bool compare = toHost || !inCall_;
    rollBack(compare && locksKnown_ && !locksAfterKnown_);
    if (!compare) {
        if (locksKnown_) // the host's next turn compares them
            pr::hostturn::hold(&Session::hostTurn, this);
        return;
    }
    if (locksKnown_ && c_ && PQstatus(c_) == CONNECTION_OK && PQpipelineStatus(c_) == PQ_PIPELINE_OFF)
        releaseNewLocks();
    locksKnown_ = locksAfterKnown_ = false;
}

// The session-level advisory locks the guard's statements took, each as
// many times as it was taken (a lock the session held before stays). Each
// unlock goes with a look at whether it is still held: one unlock too many
// would warn the host's notice receiver.
void Session::releaseNewLocks() noexcept {
    if (!locksAfterKnown_) {
        ResultPtr r(PQexec(c_, kAdvisoryLocks));
        if (!takeLocks(r.get()))
            return;
    }
    for (const QByteArray &lock : std::as_const(locksAfter_)) {
        if (locksBefore_.contains(lock))
            continue;
        // "classid objid objsubid mode": a bigint key is classid's 32 bits
        // over objid's (objsubid 1), a pair of integers is the two (2).
        const QList<QByteArray> f = lock.split(' ');
        if (f.size() != 4)
            continue;
        const QByteArray key = f[2] == "2" ? f[0] + "::oid::int4, " + f[1] + "::oid::int4"
                                           : "(" + f[0] + "::int8 << 32) | " + f[1] + "::int8";
        const QByteArray unlock = "SELECT pg_advisory_unlock" + QByteArray(f[3] == "ShareLock" ? "_shared" : "") +
                                  "(" + key + "); SELECT count(*) FROM (" + kAdvisoryLocks + ") l WHERE held = '" +
                                  lock + "'";
        for (int times = 0; times < 100000; ++times) {
            ResultPtr r(PQexec(c_, unlock.constData()));
            if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || std::strcmp(PQgetvalue(r.get(), 0, 0), "0") == 0)
                break;
        }
    }
}

// The session's locks from the last result of a PQexec, when it gave them.
bool Session::takeLocks(PGresult *r) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        return false;
    locksAfter_.clear();
    for (int row = 0; row < PQntuples(r); ++row)
        locksAfter_.insert(QByteArray(PQgetvalue(r, row, 0)));
    return locksAfterKnown_ = true;
}

// The guard's transaction or savepoint, rolled back; withLocks: the
// session's advisory locks are asked after the rollback in the same round
// trip (releaseNewLocks asks itself where that was not done).
void Session::rollBack(bool withLocks) noexcept {
    const QByteArray then = withLocks ? QByteArray(";") + kAdvisoryLocks : QByteArray();
    const bool ours = held_ != Held::None, unsure = unsure_;
    forget();
    unsure_ = false;
    if (!c_ || PQstatus(c_) != CONNECTION_OK || PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
        return;
    const PGTransactionStatusType now = PQtransactionStatus(c_);
    if (hostState_ != PQTRANS_INTRANS) {
        if (now != PQTRANS_IDLE) {
            ResultPtr r(PQexec(c_, ("ROLLBACK" + then).constData()));
            takeLocks(r.get());
        }
        return;
    }
    // Inside the host's transaction the state does not tell whether the
    // savepoint is there, and rolling back to one that is not would abort it.
    if (!ours && !unsure && now == PQTRANS_INTRANS)
        return;
    if (ours || now == PQTRANS_INERROR) {
        ResultPtr r(PQexec(c_, ("ROLLBACK TO SAVEPOINT printara_report; RELEASE SAVEPOINT printara_report" + then)
                                   .constData()));
        takeLocks(r.get());
        return;
    }
    // A run cut off half way: looked for under a savepoint of its own.
    ResultPtr probe(PQexec(c_, "SAVEPOINT printara_probe"));
    if (PQresultStatus(probe.get()) != PGRES_COMMAND_OK)
        return;
    ResultPtr back(PQexec(c_, "ROLLBACK TO SAVEPOINT printara_report"));
    ResultPtr end(PQexec(c_, PQresultStatus(back.get()) == PGRES_COMMAND_OK
                                 ? "RELEASE SAVEPOINT printara_report"
                                 : "ROLLBACK TO SAVEPOINT printara_probe; RELEASE SAVEPOINT printara_probe"));
}

void Session::forget() noexcept {
    held_ = Held::None;
    pr::hostturn::letGo(this);
}

// The host's code may run next: what the driver holds for the call goes,
// unless a statement of its is under way (the cancel poll runs in it).
void Session::hostTurn(void *self) {
    auto *s = static_cast<Session *>(self);
    if (!s->running_)
        s->restore(true);
}

} // namespace pr::db::pg
