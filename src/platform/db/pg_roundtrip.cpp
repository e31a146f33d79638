// The PostgreSQL driver's one round trip (pg_roundtrip.h).
#include "platform/db/pg_roundtrip.h"

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/db/libpq_loader.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pr::db::pg {

namespace {

// The wait for the server goes in slices, each ended by a look at the user's
// cancel (which pumps the status window and the host's handler every 50 ms):
// at half that, the handler is called about twenty times a second while a
// query runs.
constexpr int kWaitSliceMs = 25;

// A copy in progress has to be ended before its result comes.
void discardCopy(PGconn *c, ExecStatusType status) {
    if (status == PGRES_COPY_OUT) {
        char *buffer = nullptr;
        while (PQgetCopyData(c, &buffer, 0) >= 0)
            PQfreemem(buffer);
    } else if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
        PQputCopyEnd(c, "refused");
    }
}

bool failed(ExecStatusType s) { return s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR; }

// A result of rows: its columns (the first time) and its rows into result.
void takeRows(const PGresult *r, Connection::Result &result, std::vector<Oid> &columnTypes) {
    const int columns = PQnfields(r);
    if (columnTypes.empty() && columns > 0) {
        result.columns.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            columnTypes.push_back(PQftype(r, c));
            result.columns.push_back({QString::fromUtf8(PQfname(r, c)), declaredType(PQftype(r, c), PQfmod(r, c))});
        }
    }
    for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<QVariant> cells(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            if (!PQgetisnull(r, row, c))
                cells[size_t(c)] = cellValue(columnTypes[size_t(c)], PQgetvalue(r, row, c), PQgetlength(r, row, c));
        result.addRow(std::move(cells)); // may refuse: drain() stops the statement
    }
}

} // namespace

void ResultFree::operator()(PGresult *r) const { PQclear(r); }

QString errorText(PGconn *c, const PGresult *r) {
    const char *m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString t = QString::fromUtf8(m ? m : PQerrorMessage(c)).trimmed();
    return t.isEmpty() ? QStringLiteral("the database server gave no reason") : t;
}

bool readOnlyViolation(const PGresult *r) {
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    return state && std::strcmp(state, "25006") == 0; // read_only_sql_transaction
}

void enterPipeline(PGconn *c) {
    if (!PQenterPipelineMode(c))
        throw DbError(errorText(c));
}

void send(PGconn *c, const char *sql) {
    if (!PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw DbError(errorText(c));
}

void sendStatement(PGconn *c, const QByteArray &text, const QByteArray &name, const Bound &b) {
    const int n = int(b.values.size());
    const int sent = name.isEmpty() ? PQsendQueryParams(c, text.constData(), n, b.types.data(), b.pointers.data(),
                                                        b.lengths.data(), b.formats.data(), 0)
                                    : PQsendQueryPrepared(c, name.constData(), n, b.pointers.data(), b.lengths.data(),
                                                          b.formats.data(), 0);
    if (!sent)
        throw DbError(errorText(c));
}

void sendSync(PGconn *c) {
    if (!PQpipelineSync(c))
        throw DbError(errorText(c));
}

void await(PGconn *c) {
    for (;;) {
        const int flush = PQflush(c);
        if (flush < 0)
            throw DbError(errorText(c));
        if (flush == 0 && !PQisBusy(c))
            return;
        if (pr::cancel::requested())
            throw CancelledError();
        pollfd p{PQsocket(c), short(POLLIN | (flush == 1 ? POLLOUT : 0)), 0};
        const int rc = ::poll(&p, 1, kWaitSliceMs);
        if (rc < 0 && errno != EINTR)
            throw DbError(QStringLiteral("Waiting for the database server: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (rc > 0 && !PQconsumeInput(c))
            throw DbError(errorText(c));
    }
}

void readResults(PGconn *c, const std::function<void(const PGresult *)> &take) {
    for (;;) {
        await(c);
        ResultPtr r(PQgetResult(c));
        if (!r)
            return;
        take(r.get());
    }
}

bool readCommand(PGconn *c, QString &failure, QByteArray *state) {
    bool ok = true;
    readResults(c, [&](const PGresult *r) {
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
            ok = false;
        if (failed(s) && state)
            *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (failed(s) && failure.isEmpty())
            failure = errorText(c, r);
    });
    return ok;
}

void readRows(PGconn *c, Connection::Result &result, QString &failure, bool &refused) {
    std::vector<Oid> columnTypes;
    for (;;) {
        await(c);
        ResultPtr r(PQgetResult(c));
        if (!r)
            return;
        switch (PQresultStatus(r.get())) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            takeRows(r.get(), result, columnTypes);
            break;
        case PGRES_COMMAND_OK:
            break;
        case PGRES_COPY_OUT:
        case PGRES_COPY_IN:
        case PGRES_COPY_BOTH:
            discardCopy(c, PQresultStatus(r.get()));
            refused = true;
            break;
        default:
            if (failure.isEmpty()) {
                refused = readOnlyViolation(r.get());
                failure = errorText(c, r.get());
            }
            break;
        }
    }
}

void endPipeline(PGconn *c) {
    for (;;) {
        await(c);
        ResultPtr r(PQgetResult(c));
        if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
            break;
        if (!r && PQstatus(c) != CONNECTION_OK)
            throw DbError(errorText(c));
    }
    if (!PQexitPipelineMode(c))
        throw DbError(errorText(c)); // results still queued: drained by the failure path
}

void drain(PGconn *c) noexcept {
    if (PQpipelineStatus(c) == PQ_PIPELINE_OFF)
        return;
    if (PQstatus(c) == CONNECTION_OK) {
        if (PGcancel *cancel = PQgetCancel(c)) {
            char why[256];
            PQcancel(cancel, why, sizeof why);
            PQfreeCancel(cancel);
        }
        PQpipelineSync(c); // harmless when the sync went out already
    }
    // Each command still queued hands out its result (on a connection the
    // server ended: its failure) and a null; only then does libpq let go of
    // pipeline mode, and the host's next command must not find it on. The
    // bound is for a connection whose queue never empties.
    for (int syncs = 0, rounds = 0; syncs < 2 && rounds < 100000; ++rounds) {
        PGresult *r = PQgetResult(c);
        if (r) {
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC)
                ++syncs;
            discardCopy(c, PQresultStatus(r));
            PQclear(r);
        }
        if (PQexitPipelineMode(c))
            break;
    }
}

} // namespace pr::db::pg
