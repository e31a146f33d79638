#pragma once
// The PostgreSQL driver's session guard: the read-only transaction (no host
// transaction open) or read-only savepoint (inside the host's) that every
// statement runs in, kept from one statement to the next within a print
// call, and the host's state it is rolled back to. See pg_connection.cpp's
// notes 2 and 8.
#include <QByteArray>
#include <QSet>
#include <QString>

#include <libpq-fe.h>

namespace pr::db::pg {

class Session {
public:
    // c: the adapter's handle, null once detached.
    explicit Session(PGconn *const &c) : c_(c) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void beginCall();
    void endCall();
    // Detached: nothing is held any more, and nothing is rolled back.
    void detach() noexcept;

    // What goes out around the next statement.
    struct Plan {
        const char *const *opening; // empty when the call's guard is open already
        const char *const *closing; // empty when the guard stays for the call's next statement
        bool opens = false;         // the statement opens the guard
        bool keeps = false;         // the guard stays after it
        bool inHost = false;        // the guard is a savepoint in the host's transaction
        bool asksTimeouts = false;  // the server's idle timeouts are asked with the opening
        bool asksLocks = false;     // the session's advisory locks are asked with the opening
        bool checksLocks = false;   // ... and again after the closing
        QByteArray role;            // SET LOCAL ROLE of the opening ([Database] ReportRole), or empty
    };
    // Checks the host's state for a statement; throws DbError when it lets none run.
    Plan plan();
    void sendOpening(const Plan &p);
    void sendClosing(const Plan &p);
    // The answers to the opening (failure: the first error's words, kept).
    void readOpening(const Plan &p, QString &failure);
    void readClosing(const Plan &p, QString &failure);

    // Nothing of the driver's may stay open after this statement.
    bool keepsNothing() const { return noHold_ || held_ == Held::None; }
    // The call's guard is open: statements can go out without an opening.
    bool holding() const { return held_ != Held::None; }
    // Something is to be given back before the host's code runs.
    bool holdsAny() const { return held_ != Held::None || locksKnown_; }
    // The round trip's answers are not all read yet: restore() looks for
    // what of the guard may have been made.
    void sending() { unsure_ = true; }
    void answered() { unsure_ = false; }
    // After a statement: throws DbError when the transaction state is not the
    // one the guard left, and gives the guard back at the host's next turn.
    void settle();

    // Whatever is open of the driver's is rolled back to the host's state as
    // it was before the guard. Within a print call the driver's next
    // statement follows; toHost: the host's code may run next (the call's
    // end, the host's turn), so the session-level locks the guard's
    // statements took go too. Never throws.
    void restore(bool toHost = false) noexcept;

    // Marks a statement under way: the host's turn (a cancel poll) leaves the guard.
    class Running {
    public:
        explicit Running(Session &s) : s_(s) { s_.running_ = true; }
        ~Running() { s_.running_ = false; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        Session &s_;
    };

private:
    enum class Held { None, Own, Savepoint };
    void rollBack(bool withLocks) noexcept;
    bool takeLocks(PGresult *r);
    void forget() noexcept;
    bool readTimeouts(QString &failure);
    void readLocks(QSet<QByteArray> *into);
    void releaseNewLocks() noexcept;
    static void hostTurn(void *self);

    PGconn *const &c_;
    Held held_ = Held::None;
    PGTransactionStatusType hostState_ = PQTRANS_IDLE;
    bool inCall_ = false;  // between beginCall() and endCall()
    bool noHold_ = false;  // the server ends idle transactions: nothing kept for this call
    bool running_ = false; // a statement is under way
    bool unsure_ = false;  // a round trip was cut off before its answers were read
    // Session-level advisory locks are no part of the transaction: the ones a
    // statement takes (in a function of the host's) outlive the rollback. The
    // locks the session held at the call's first opening (again after each
    // of the host's turns), and, for a statement outside a call, after it.
    // A pg_locks query costs the server about 50 us: asked twice per
    // statement it doubled the cost of a lookup, so within a call the locks
    // are compared only when the host is next.
    QSet<QByteArray> locksBefore_, locksAfter_;
    bool locksKnown_ = false, locksAfterKnown_ = false;
};

} // namespace pr::db::pg
