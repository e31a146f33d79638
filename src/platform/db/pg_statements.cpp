// The PostgreSQL driver's statement cache (pg_statements.h).
#include "platform/db/pg_statements.h"

#include "platform/common/error.h"
#include "platform/db/pg_roundtrip.h"

#include "platform/db/libpq_loader.h"

namespace pr::db::pg {

namespace {

// Of these names of the driver's, the ones the session holds.
QList<QByteArray> existing(PGconn *c, const QList<QByteArray> &names) {
    QList<QByteArray> out;
    if (names.isEmpty())
        return out;
    QByteArray sql = "select name from pg_prepared_statements where name in (";
    for (qsizetype i = 0; i < names.size(); ++i)
        sql += (i ? ",'" : "'") + names[i] + '\''; // the driver's own names: letters, '_', digits
    ResultPtr r(PQexec(c, (sql + ')').constData()));
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        for (int row = 0; row < PQntuples(r.get()); ++row)
            out << QByteArray(PQgetvalue(r.get(), row, 0));
    return out;
}

} // namespace

Scanned Statements::scanned(const QString &sql) {
    const auto it = scans_.constFind(sql);
    if (it != scans_.constEnd())
        return *it;
    if (scans_.size() >= kMaxPrepared)
        scans_.clear();
    return *scans_.insert(sql, scan(sql));
}

Statements::Use Statements::use(const QByteArray &key) {
    Use u{prepared_.value(key), false};
    u.prepareNow = u.name.isEmpty() && !unpreparable_.contains(key) && ++seen_[key] > 1 &&
                   prepared_.size() < kMaxPrepared;
    if (u.prepareNow)
        u.name = "printara_q" + QByteArray::number(++lastName_);
    return u;
}

void Statements::sendPrepare(PGconn *c, const Use &u, const QByteArray &text, const Bound &b) {
    if (!PQsendPrepare(c, u.name.constData(), text.constData(), int(b.types.size()), b.types.data()))
        throw DbError(errorText(c));
    pending_ = u.name;
}

bool Statements::readPrepare(PGconn *c, const QByteArray &key, const Use &u, bool opened, QString &failure) {
    QByteArray state;
    if (readCommand(c, failure, &state) && opened)
        prepared_.insert(key, u.name);
    pending_.clear();
    const bool taken = state == "42P05"; // duplicate_prepared_statement
    if (taken)
        unpreparable_.insert(key);
    return taken;
}

void Statements::lost() {
    if (!pending_.isEmpty())
        uncertain_ << pending_;
    pending_.clear();
}

void Statements::endCall(PGconn *c) {
    seen_.clear();
    unpreparable_.clear();
    if (prepared_.isEmpty() && uncertain_.isEmpty())
        return;
    QList<QByteArray> names = prepared_.values();
    const QList<QByteArray> unsureNames = uncertain_;
    prepared_.clear();
    uncertain_.clear();
    // A broken connection took its statements with it; a connection in
    // another state than the driver leaves it in cannot take a command
    // now, so its statements are looked for again at the next end or detach.
    if (!c || PQstatus(c) != CONNECTION_OK)
        return;
    const PGTransactionStatusType state = PQtransactionStatus(c);
    if (PQpipelineStatus(c) != PQ_PIPELINE_OFF || (state != PQTRANS_IDLE && state != PQTRANS_INTRANS)) {
        uncertain_ = names + unsureNames;
        return;
    }
    // Only statements that exist are deallocated: a failing command would
    // abort the host's open transaction.
    names << existing(c, unsureNames);
    QByteArray sql;
    for (const QByteArray &n : names)
        sql += "DEALLOCATE " + n + ';';
    if (sql.isEmpty())
        return;
    // Inside the host's transaction a failing command would abort it: a
    // savepoint keeps it as it was whatever happens.
    const bool inHost = state == PQTRANS_INTRANS;
    if (inHost)
        sql = "SAVEPOINT printara_end;" + sql + "RELEASE SAVEPOINT printara_end;";
    ResultPtr done(PQexec(c, sql.constData()));
    if (inHost && PQresultStatus(done.get()) != PGRES_COMMAND_OK)
        ResultPtr back(PQexec(c, "ROLLBACK TO SAVEPOINT printara_end;RELEASE SAVEPOINT printara_end"));
}

} // namespace pr::db::pg
