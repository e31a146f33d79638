// data_bench: what the data layer costs per row and per value.
//
//   data_bench [--rows N] [--lookups N] [--pg CONNINFO]
//
// Prints the heap held per row by a query over SQLite (and over PostgreSQL
// with --pg: the same rows in a temporary table of that session) and by a memory table
// (register-like rows: numbers, short texts, a memo of random words, a date
// and a date-time, a status),
// the time to read them, the time per date-time parsed, and the time per
// lookup when the same short query runs once per document. Build in Release.
#include "platform/db/isodatetime.h"
#include "platform/db/memorytable.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "platform/db/sqlquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <string>

namespace {

using namespace pr::db;

// Blocks that malloc serves by mmap are counted apart from the arenas, so both figures are added.
// The total covers the whole process: a difference between two readings takes in everything
// allocated and still held in between.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Milliseconds with a fraction; callers scale them by 1e6 for nanoseconds or by 1e3 for
// microseconds per item.
double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Ends the process on an error, so no measurement runs over a table that was not made.
void exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "data_bench: %s\n", err ? err : "?");
        std::exit(1);
    }
}

const char *const kWords[] = {"заявление", "относно", "издаване", "на", "удостоверение", "за", "наследници",
                              "лице", "искане", "копие", "от", "акт", "граждански", "брак", "жалба", "срещу",
                              "решение", "общинския", "съвет", "по", "повод", "промяна", "постоянен", "адрес"};
const char *const kFirst[] = {"Иван", "Мария", "Георги", "Елена", "Димитър", "Надежда", "Петър", "Стефка"};
const char *const kLast[] = {"Петров", "Иванова", "Георгиев", "Димитрова", "Стоянов", "Николова", "Христов"};

// The same pseudo-random rows on every run: names from a few hundred, subjects of 2 to 24 words.
struct Lcg {
    uint32_t s = 12345;
    // Unsigned arithmetic wraps modulo 2^32. The low eight bits are dropped because they repeat
    // after short periods in such a generator, and the callers' small remainders would show it.
    uint32_t next() { return s = s * 1103515245u + 12345u, s >> 8; }
};

struct Row {
    int id;
    std::string nomer, dt, podatel, otnosno, changed;
    bool hasStatus;
    double price;
};

// Hands the rows to `take` one by one, the same on every run.
template <class Take> void generate(int rows, Take take) {
    // A fresh generator with its fixed seed on each call gives the SQLite and PostgreSQL tables
    // the same rows.
    Lcg r;
    for (int i = 0; i < rows; ++i) {
        Row row;
        row.id = i + 1;
        row.podatel = kFirst[r.next() % 8];
        row.podatel += std::string(" ") + kLast[r.next() % 7] + " " + kLast[r.next() % 7];
        for (uint32_t w = 0, n = 2 + r.next() % 23; w < n; ++w)
            row.otnosno += (w ? " " : "") + std::string(kWords[r.next() % 24]);
        char nomer[32], dt[16], changed[32];
        std::snprintf(nomer, sizeof nomer, "94-00-%06d", i + 1);
        // Days stop at 28 so that every month accepts them. For i = 13 the date is 2023-02-14 and
        // the changed time 13:13:31.
        std::snprintf(dt, sizeof dt, "20%02d-%02d-%02d", 20 + i % 5, i % 12 + 1, i % 28 + 1);
        std::snprintf(changed, sizeof changed, "%s %02d:%02d:%02d", dt, i % 24, i % 60, (i * 7) % 60);
        row.nomer = nomer;
        row.dt = dt;
        row.changed = changed;
        // Ids 1, 8, 15 and so on get no status, so one row in seven holds a null.
        row.hasStatus = i % 7 != 0;
        row.price = 12.5 + i % 100;
        take(row);
    }
}

const char *const kStatusText = "в срок";

void fill(sqlite3 *db, int rows) {
    exec(db, "create table reg (id integer primary key, nomer varchar(20), dt date, podatel varchar(60),"
             " otnosno text, status varchar(20), changed datetime, price numeric(10,2))");
    // One transaction around all the inserts; otherwise each would be committed by itself.
    exec(db, "begin");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "insert into reg values (?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    generate(rows, [&](const Row &row) {
        sqlite3_bind_int64(ins, 1, row.id);
        // SQLITE_TRANSIENT has SQLite copy the text, since the row is gone after this call while
        // the binding outlasts the reset below.
        sqlite3_bind_text(ins, 2, row.nomer.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, row.dt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, row.podatel.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, row.otnosno.c_str(), -1, SQLITE_TRANSIENT);
        // Null is bound explicitly: bindings survive sqlite3_reset, so a skipped column would
        // repeat the status of the row before.
        if (!row.hasStatus)
            sqlite3_bind_null(ins, 6);
        else
            sqlite3_bind_text(ins, 6, kStatusText, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 7, row.changed.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 8, row.price);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    });
    // An unfinalized statement would make the sqlite3_close at the end of main fail.
    sqlite3_finalize(ins);
    exec(db, "commit");
}

// The same rows in a temporary table of a PostgreSQL session (gone with it).
bool fillPostgres(PGconn *pg, int rows) {
    // Takes over the result and clears it whether or not it has the wanted status. The message
    // from libpq ends in a newline of its own.
    auto ok = [&](PGresult *res, ExecStatusType want) {
        const bool good = PQresultStatus(res) == want;
        if (!good) std::fprintf(stderr, "data_bench: %s", PQerrorMessage(pg));
        PQclear(res);
        return good;
    };
    // The table has to exist before the copy starts; PGRES_COPY_IN means the server now waits for
    // data.
    if (!ok(PQexec(pg, "create temp table reg (id integer primary key, nomer varchar(20), dt date,"
                       " podatel varchar(60), otnosno text, status varchar(20), changed timestamp, price numeric(10,2))"),
            PGRES_COMMAND_OK) ||
        !ok(PQexec(pg, "copy reg from stdin"), PGRES_COPY_IN))
        return false;
    std::string chunk;
    bool sent = true;
    generate(rows, [&](const Row &row) {
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", row.price);
        // COPY's text format: tabs between columns, a newline after each row, \N for null. The
        // generated texts hold no tab, newline or backslash, so nothing is escaped.
        chunk += std::to_string(row.id) + '\t' + row.nomer + '\t' + row.dt + '\t' + row.podatel + '\t' + row.otnosno +
                 '\t' + (row.hasStatus ? kStatusText : "\\N") + '\t' + row.changed + '\t' + price + '\n';
        // Rows are sent in pieces of a little over 64 KiB, which bounds the memory held here and
        // spares a call per row.
        if (chunk.size() > (1 << 16)) {
            // After a failed send the remaining rows are still generated, but not sent.
            sent = sent && PQputCopyData(pg, chunk.data(), int(chunk.size())) == 1;
            chunk.clear();
        }
    });
    // Sends the rows left below the threshold, then ends the copy.
    sent = sent && PQputCopyData(pg, chunk.data(), int(chunk.size())) == 1 && PQputCopyEnd(pg, nullptr) == 1;
    // Results are read until null, as libpq requires before the next command. The check comes
    // before the old flag in the condition so that each result is cleared even after a failure.
    bool done = sent;
    while (PGresult *res = PQgetResult(pg)) done = ok(res, PGRES_COMMAND_OK) && done;
    return done;
}

// Heap held by `select * from reg` over the connection, per row; then the
// time to read every field's display text.
void measureQuery(const char *label, Connection *raw, int rows) {
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    SqlQuery q("reg", &raw);
    q.setSql(QStringLiteral("select * from reg"));
    q.open();
    const double ms = msSince(t);
    // Read while q is still open, so the rows it holds are counted.
    const size_t after = heapInUse();
    std::printf("%-14s %.1f bytes/row, open %.1f ms (%.0f ns/row)\n", label, double(after - before) / rows, ms,
                ms * 1e6 / rows);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int rows = 200000, lookups = 20000;
    const char *pgInfo = nullptr;
    // Options come in pairs of name and value; an unknown pair or a last name without a value is
    // passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lookups"))
            lookups = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--pg"))
            pgInfo = argv[i + 1];
    }
    // atoi turns text that is no number into 0, which ends here too; rows is also a divisor below.
    if (rows <= 0 || lookups <= 0) {
        std::fprintf(stderr, "usage: data_bench [--rows N] [--lookups N] [--pg CONNINFO]\n");
        return 2;
    }
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    fill(db, rows);
    std::unique_ptr<Connection> conn = adoptSqlite(db);
    Connection *raw = conn.get();

    std::printf("data_bench: %d rows of 8 columns\n", rows);
    if (pgInfo) {
        PGconn *pg = PQconnectdb(pgInfo);
        if (PQstatus(pg) != CONNECTION_OK || !fillPostgres(pg, rows)) {
            std::fprintf(stderr, "data_bench: PostgreSQL: %s\n", PQerrorMessage(pg));
            PQfinish(pg);
            return 1;
        }
        {
            // The inner scope ends the adopted connection before PQfinish closes the handle
            // beneath it.
            std::unique_ptr<Connection> server = adoptPostgres(pg);
            measureQuery("postgres query:", server.get(), rows);
        }
        PQfinish(pg);
    }
    measureQuery("sqlite query:", raw, rows);
    {
        QElapsedTimer t;
        SqlQuery q("reg", &raw);
        q.setSql(QStringLiteral("select * from reg"));
        q.open();
        // Started after the open, so only the reading is timed.
        t.start();
        qint64 sum = 0;
        for (q.first(); !q.eof(); q.next())
            for (int c = 0; c < q.fieldCount(); ++c)
                sum += q.field(c)->displayText().size();
        std::printf("sqlite read:   %.0f ns/row (display text of every field; %lld chars)\n", msSince(t) * 1e6 / rows,
                    (long long)sum);

        // q stays open across both readings, so the rows it already holds cancel out.
        const size_t mBefore = heapInUse();
        t.start();
        // Columns stand in the order of reg, because the fill below pairs fields by index.
        MemoryTable m("mem", {{"ID", FieldType::Integer, 0},
                              {"NOMER", FieldType::Text, 20},
                              {"DT", FieldType::Date, 0},
                              {"PODATEL", FieldType::Text, 60},
                              {"OTNOSNO", FieldType::Memo, 0},
                              {"STATUS", FieldType::Text, 20},
                              {"CHANGED", FieldType::DateTime, 0},
                              {"PRICE", FieldType::Float, 0}});
        for (q.first(); !q.eof(); q.next()) {
            m.append();
            for (int c = 0; c < q.fieldCount(); ++c) {
                QVariant v = q.field(c)->value();
                // A plain QString copy shares its buffer; shared texts would make the memory table
                // look smaller than it is.
                if (v.metaType().id() == QMetaType::QString) { // its own copy, as a host's fill makes
                    const QString s = v.toString();
                    v = QString(s.constData(), s.size());
                }
                m.field(c)->setValue(v);
            }
            m.post();
        }
        std::printf("memory table:  %.1f bytes/row, fill %.0f ns/row\n", double(heapInUse() - mBefore) / rows,
                    msSince(t) * 1e6 / rows);
    }
    {
        QElapsedTimer t;
        t.start();
        SqlQuery q("dates", &raw);
        q.setSql(QStringLiteral("select dt, changed from reg"));
        q.open();
        const double openMs = msSince(t);
        t.start();
        qint64 chars = 0;
        for (q.first(); !q.eof(); q.next())
            chars += q.field(0)->displayText().size() + q.field(1)->displayText().size();
        // Two values per row: an open of 80 ms over 200,000 rows prints as 200 ns per value.
        std::printf("date columns:  %.0f ns per value read from text, %.0f ns per value printed (%lld)\n",
                    openMs * 1e6 / (2.0 * rows), msSince(t) * 1e6 / (2.0 * rows), (long long)chars);
    }
    {
        const int n = 200000;
        QElapsedTimer t;
        t.start();
        qint64 days = 0;
        for (int i = 0; i < n; ++i) {
            // Building the text is inside the timed loop, so the figure includes it.
            const QString s = QString::asprintf("2024-%02d-%02d %02d:%02d:07", i % 12 + 1, i % 28 + 1, i % 24, i % 60);
            days += parseIsoDateTime(s).date().day();
        }
        std::printf("date parsing:  %.0f ns per date-time text (%lld)\n", msSince(t) * 1e6 / n, (long long)days);
    }
    {
        SqlQuery q("lookup", &raw);
        q.setSql(QStringLiteral("select nomer, dt, podatel from reg where id = :id"));
        QElapsedTimer t;
        t.start();
        qint64 sum = 0;
        for (int i = 0; i < lookups; ++i) {
            q.close();
            // Ids wrap round to stay within the table: with 5 rows, 7 lookups ask for 1, 2, 3, 4,
            // 5, 1, 2.
            q.setParam(QStringLiteral("id"), qint64(i % rows + 1));
            q.open();
            sum += q.fieldByName(QStringLiteral("nomer")).asString().size();
        }
        std::printf("lookup query:  %.1f us per lookup (%lld)\n", msSince(t) * 1e3 / lookups, (long long)sum);
    }
    // The connection goes before the handle it works on. sqlite3_close refuses while a statement
    // is open, so a leftover one shows as exit code 1.
    conn.reset();
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}
