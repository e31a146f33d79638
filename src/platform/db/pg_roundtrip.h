#pragma once
// The PostgreSQL driver's one round trip: the commands of a statement go out
// together in libpq's pipeline mode, ended by one sync, and their answers are
// read back in the order they went. Waiting is done in short slices so that
// a user's cancel is seen while the server works.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include <libpq-fe.h>

#include "platform/db/connection.h"
#include "platform/db/pg_values.h"

namespace pr::db::pg {

struct ResultFree {
    void operator()(PGresult *r) const;
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

// The server's words for a failed result, else the connection's.
QString errorText(PGconn *c, const PGresult *r = nullptr);
// The failure is the server refusing a write in a read-only transaction.
bool readOnlyViolation(const PGresult *r);

// Pipeline mode on, or DbError.
void enterPipeline(PGconn *c);
// A command without parameters.
void send(PGconn *c, const char *sql);
// The statement: by its prepared name when it has one, else its text.
void sendStatement(PGconn *c, const QByteArray &text, const QByteArray &name, const Bound &b);
// The sync that ends what was sent.
void sendSync(PGconn *c);

// Waits until libpq has a whole result to hand out; throws CancelledError at
// a user's cancel, DbError when the connection fails.
void await(PGconn *c);
// Hands each result of one command of the pipeline to take, until its end.
void readResults(PGconn *c, const std::function<void(const PGresult *)> &take);
// The results of one command of the pipeline; the first failure is kept.
// True when the command succeeded; state: its error's SQLSTATE.
bool readCommand(PGconn *c, QString &failure, QByteArray *state = nullptr);
// The statement's rows, one at a time (single-row mode), into result; a
// failure's words into failure (the first one kept), refused when the server
// refused a write or the statement began a copy.
void readRows(PGconn *c, Connection::Result &result, QString &failure, bool &refused);
// Reads to the sync and leaves pipeline mode; DbError when it cannot.
void endPipeline(PGconn *c);

// A round trip stopped half way (a cancel, a result the row store refused, a
// failure): the server is asked to stop the statement, what is under way is
// read and dropped, and the connection leaves pipeline mode. Never throws.
void drain(PGconn *c) noexcept;

} // namespace pr::db::pg
