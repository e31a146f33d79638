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
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/dataset.h"

#include "platform/db/libpq_loader.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pr::db {

namespace {

// Type oids of the server's built-in types (pg_type.oid; fixed for all versions).
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
    kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700
};

// The declared type a column of this oid gets, in the words fieldTypeFromDeclared reads.
QString declaredType(Oid type, int mod) {
    switch (type) {
    case kBool: return QStringLiteral("boolean");
    case kBytea: return QStringLiteral("bytea");
    case kChar: return QStringLiteral("char(1)");
    case kName: return QStringLiteral("varchar(63)");
    case kInt2: return QStringLiteral("smallint");
    case kInt4:
    case kOid: return QStringLiteral("integer");
    case kInt8: return QStringLiteral("bigint");
    case kText: return QStringLiteral("text");
    case kFloat4: return QStringLiteral("real");
    case kFloat8: return QStringLiteral("double precision");
    case kNumeric: return QStringLiteral("numeric");
    case kBpchar: return mod >= 4 ? QStringLiteral("char(%1)").arg(mod - 4) : QStringLiteral("char");
    case kVarchar: return mod >= 4 ? QStringLiteral("varchar(%1)").arg(mod - 4) : QStringLiteral("varchar");
    case kDate: return QStringLiteral("date");
    case kTime: return QStringLiteral("time");
    case kTimetz: return QStringLiteral("timetz");
    case kTimestamp: return QStringLiteral("timestamp");
    case kTimestamptz: return QStringLiteral("timestamp with time zone");
    case kInterval: return QStringLiteral("interval");
    default: return QString(); // the value's storage decides: text
    }
}

// "hh:mm:ss[.ffffff]" at s; the fraction is kept to the millisecond.
QTime timeOf(const char *s, int len, int *used = nullptr) {
    auto two = [&](int at) {
        return at + 2 <= len && s[at] >= '0' && s[at] <= '9' && s[at + 1] >= '0' && s[at + 1] <= '9'
                   ? (s[at] - '0') * 10 + (s[at + 1] - '0')
                   : -1;
    };
    const int h = two(0), m = len > 2 && s[2] == ':' ? two(3) : -1, sec = len > 5 && s[5] == ':' ? two(6) : -1;
    if (h < 0 || m < 0 || sec < 0)
        return {};
    int i = 8, ms = 0;
    if (i < len && s[i] == '.') {
        int scale = 100;
        for (++i; i < len && s[i] >= '0' && s[i] <= '9'; ++i) {
            ms += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (used)
        *used = i;
    return h == 24 ? QTime(23, 59, 59, 999) : QTime(h, m, sec, ms);
}

// "+hh[:mm[:ss]]" / "-hh..." at s: seconds east of UTC; false when not one.
bool zoneOf(const char *s, int len, int *seconds) {
    if (len < 3 || (s[0] != '+' && s[0] != '-'))
        return false;
    int parts[3] = {0, 0, 0}, n = 0, i = 1;
    while (n < 3 && i + 2 <= len && s[i] >= '0' && s[i] <= '9' && s[i + 1] >= '0' && s[i + 1] <= '9') {
        parts[n++] = (s[i] - '0') * 10 + (s[i + 1] - '0');
        i += 2;
        if (i < len && s[i] == ':')
            ++i;
    }
    if (n == 0 || i != len)
        return false;
    *seconds = (s[0] == '-' ? -1 : 1) * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

QDate dateOf(const char *s, int len) {
    // "yyyy-mm-dd"; years past 9999 and BC dates stay texts.
    if (len < 10 || s[4] != '-' || s[7] != '-')
        return {};
    int v[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, width[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = from[k]; i < from[k] + width[k]; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return {};
            v[k] = v[k] * 10 + (s[i] - '0');
        }
    return QDate(v[0], v[1], v[2]);
}

// One value in the server's text form (DateStyle ISO, see note 2), as the
// storage form SqlQuery expects; what does not read as its type stays text.
QVariant cellValue(Oid type, const char *s, int len) {
    const auto text = [&] { return QVariant(QString::fromUtf8(s, len)); };
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        bool ok = false;
        const qint64 v = QByteArray::fromRawData(s, len).toLongLong(&ok);
        return ok ? QVariant(v) : text();
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        bool ok = false;
        const double v = QByteArray::fromRawData(s, len).toDouble(&ok);
        return ok ? QVariant(v) : text();
    }
    case kBool:
        return len == 1 && (s[0] == 't' || s[0] == 'f') ? QVariant(s[0] == 't') : text();
    case kBytea: {
        size_t n = 0;
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(s), &n);
        if (!raw)
            throw DbError(QStringLiteral("A bytea value sent by the server could not be decoded"));
        QByteArray b(reinterpret_cast<const char *>(raw), qsizetype(n));
        PQfreemem(raw);
        return b;
    }
    case kDate: {
        const QDate d = len == 10 ? dateOf(s, len) : QDate();
        return d.isValid() ? QVariant(d) : text();
    }
    case kTime:
    case kTimetz: {
        // A time with a zone keeps its wall time, as stored.
        int used = 0;
        const QTime t = timeOf(s, len, &used);
        return t.isValid() ? QVariant(t) : text();
    }
    case kTimestamp:
    case kTimestamptz: {
        const QDate d = dateOf(s, len);
        if (!d.isValid() || len < 19 || s[10] != ' ')
            return text();
        int used = 0;
        const QTime t = timeOf(s + 11, len - 11, &used);
        if (!t.isValid())
            return text();
        // A zone-less one goes on as its text cut to the millisecond, which
        // the row store reads as a wall-clock reading: a QDateTime made here
        // would look up the local time zone for every value.
        if (type == kTimestamp)
            return 11 + used == len ? QVariant(QString::fromLatin1(s, std::min(len, 23))) : text();
        int offset = 0;
        if (!zoneOf(s + 11 + used, len - 11 - used, &offset))
            return text();
        return QDateTime(d, t, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    default:
        return text();
    }
}

// Parameter values in the text form the server reads for their type.
QByteArray paramText(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? "t" : "f";
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    default: return v.toString().toUtf8();
    }
}

Oid paramType(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool: return kBool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong: return kInt8;
    case QMetaType::Double:
    case QMetaType::Float: return kFloat8;
    case QMetaType::QByteArray: return kBytea;
    default: return 0; // the server infers it from where it stands (texts, dates)
    }
}

// The statement as the server gets it: ":name" placeholders replaced by $n,
// the names in their order, and whether the text holds more than one statement.
struct Scanned {
    QByteArray text;
    QStringList names;
    QByteArray firstWord; // lower case; empty when the text starts otherwise
    bool several = false;
    bool empty = true;
    QByteArray marker; // the first "$1" of the text: a parameter by number, which no report fills
};

bool identStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c & 0x80); }
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Past a comment or quoted part starting at i (none: i itself).
size_t skipQuoted(const QByteArray &s, size_t i) {
    const size_t n = size_t(s.size());
    const char c = s[qsizetype(i)];
    auto at = [&](size_t k) { return k < n ? s[qsizetype(k)] : '\0'; };
    if (c == '-' && at(i + 1) == '-') {
        while (i < n && s[qsizetype(i)] != '\n')
            ++i;
        return i;
    }
    if (c == '/' && at(i + 1) == '*') {
        int depth = 0;
        while (i < n) {
            if (at(i) == '/' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (at(i) == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return n;
    }
    if (c == '\'' || c == '"') {
        // E'...' strings take backslash escapes.
        const bool escapes = c == '\'' && i > 0 && (at(i - 1) == 'e' || at(i - 1) == 'E') &&
                             (i < 2 || !identChar(at(i - 2)));
        for (++i; i < n; ++i) {
            if (escapes && at(i) == '\\') {
                ++i;
            } else if (at(i) == c) {
                if (at(i + 1) != c)
                    return i + 1;
                ++i; // a doubled quote stays inside
            }
        }
        return n;
    }
    if (c == '$' && (i == 0 || !identChar(at(i - 1)))) {
        size_t j = i + 1;
        if (j < n && identStart(at(j)) && !(at(j) & 0x80)) {
            while (j < n && identChar(at(j)) && at(j) != '$')
                ++j;
        }
        if (at(j) != '$')
            return i; // $1 and the like
        const QByteArray tag = s.mid(qsizetype(i), qsizetype(j - i + 1));
        const qsizetype close = s.indexOf(tag, qsizetype(j + 1));
        return close < 0 ? n : size_t(close + tag.size());
    }
    return i;
}

Scanned scan(const QString &sql) {
    Scanned out;
    const QByteArray s = sql.toUtf8();
    const size_t n = size_t(s.size());
    out.text.reserve(s.size() + 16);
    bool ended = false; // a ';' closed the first statement
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (i < n) {
        const char c = s[qsizetype(i)];
        const size_t past = skipQuoted(s, i);
        if (past != i) {
            const bool comment = c == '-' || c == '/';
            if (!comment) {
                if (ended)
                    out.several = true;
                out.empty = false;
            }
            out.text += s.mid(qsizetype(i), qsizetype(past - i));
            i = past;
            continue;
        }
        if (blank(c)) {
            out.text += c;
            ++i;
            continue;
        }
        if (c == ';') {
            ended = !out.empty || ended;
            out.text += c;
            ++i;
            continue;
        }
        if (ended)
            out.several = true;
        if (out.empty && identStart(c)) {
            size_t j = i;
            while (j < n && identChar(s[qsizetype(j)]))
                ++j;
            out.firstWord = s.mid(qsizetype(i), qsizetype(j - i)).toLower();
        }
        out.empty = false;
        if (c == ':' && i + 1 < n && s[qsizetype(i + 1)] == ':') {
            out.text += "::";
            i += 2;
            continue;
        }
        if (c == ':' && i + 1 < n && identStart(s[qsizetype(i + 1)])) {
            size_t j = i + 1;
            while (j < n && identChar(s[qsizetype(j)]) && s[qsizetype(j)] != '$')
                ++j;
            const QString name = QString::fromUtf8(s.mid(qsizetype(i + 1), qsizetype(j - i - 1)));
            qsizetype k = 0;
            for (; k < out.names.size(); ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
                    break;
            if (k == out.names.size())
                out.names << name;
            out.text += '$' + QByteArray::number(k + 1);
            i = j;
            continue;
        }
        if (identStart(c)) {
            // A whole word, so a ':' inside a name is never taken for a parameter.
            size_t j = i;
            while (j < n && identChar(s[qsizetype(j)]))
                ++j;
            out.text += s.mid(qsizetype(i), qsizetype(j - i));
            i = j;
            continue;
        }
        if (c == '$' && out.marker.isEmpty() && i + 1 < n && s[qsizetype(i + 1)] >= '0' && s[qsizetype(i + 1)] <= '9') {
            size_t j = i + 1;
            while (j < n && s[qsizetype(j)] >= '0' && s[qsizetype(j)] <= '9')
                ++j;
            out.marker = s.mid(qsizetype(i), qsizetype(j - i));
        }
        out.text += c;
        ++i;
    }
    return out;
}

// The words a statement may start with here: queries. Any other statement
// keyword of the server's grammar is refused; a word that is none is left
// to the server's syntax error.
bool refusedFirstWord(const QByteArray &w) {
    static const char *const kStatements[] = {
        "abort",    "alter",   "analyse",  "analyze",  "begin",   "call",     "checkpoint", "close",
        "cluster",  "comment", "commit",   "copy",     "create",  "deallocate", "declare", "delete",
        "discard",  "do",      "drop",     "end",      "execute", "explain",  "fetch",    "grant",
        "import",   "insert",  "listen",   "load",     "lock",    "merge",    "move",     "notify",
        "prepare",  "reassign", "refresh", "reindex",  "release", "reset",    "revoke",   "rollback",
        "savepoint", "security", "set",    "show",     "start",   "truncate", "unlisten", "update",
        "vacuum"};
    for (const char *k : kStatements)
        if (w == k)
            return true;
    return false;
}

QString errorText(PGconn *c, const PGresult *r = nullptr) {
    const char *m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString t = QString::fromUtf8(m ? m : PQerrorMessage(c)).trimmed();
    return t.isEmpty() ? QStringLiteral("the database server gave no reason") : t;
}

bool readOnlyViolation(const PGresult *r) {
    const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    return state && std::strcmp(state, "25006") == 0; // read_only_sql_transaction
}

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultFree>;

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

// A statement's parameters as libpq takes them, and the key of its prepared
// form: the text and the parameter types (note 7).
struct Bound {
    std::vector<QByteArray> values;
    std::vector<const char *> pointers; // into values, or null for a null
    std::vector<int> lengths, formats;
    std::vector<Oid> types;
    QByteArray key;
};

Bound bindParams(const Scanned &st, const Connection::Params &params) {
    Bound b;
    const size_t n = size_t(st.names.size());
    b.values.resize(n);
    b.pointers.resize(n);
    b.lengths.resize(n);
    b.formats.resize(n);
    b.types.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QVariant *v = nullptr;
        for (const auto &p : params)
            if (p.first.compare(st.names[qsizetype(i)], Qt::CaseInsensitive) == 0) {
                v = &p.second;
                break;
            }
        if (!v)
            throw DbError(QStringLiteral("the query uses the parameter :%1, which this report does not fill")
                              .arg(st.names[qsizetype(i)]));
        if (v->isNull())
            continue;
        b.types[i] = paramType(*v);
        const bool binary = b.types[i] == kBytea;
        b.values[i] = binary ? v->toByteArray() : paramText(*v);
        b.pointers[i] = b.values[i].constData();
        b.lengths[i] = int(b.values[i].size());
        b.formats[i] = binary ? 1 : 0;
    }
    b.key = st.text;
    b.key.append(reinterpret_cast<const char *>(b.types.data()), qsizetype(n * sizeof(Oid)));
    return b;
}

class PgConnection final : public Connection {
public:
    explicit PgConnection(PGconn *c) : c_(c) {}

    Result runReadOnly(const QString &sql, const Params &params) override {
        if (!c_)
            throw DbError(QStringLiteral("The database connection is not attached"));
        const Scanned st = scanned(sql);
        if (st.empty)
            throw DbError(QStringLiteral("the query text is empty: it holds no statement (only blanks, comments or ';')"));
        if (st.several || refusedFirstWord(st.firstWord))
            throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
        // The server would answer that its bind message supplies no parameters.
        if (!st.marker.isEmpty())
            throw DbError(QStringLiteral("the query uses the parameter marker %1, which nothing fills: a query text "
                                         "is run as written, so put the value itself into it")
                              .arg(QString::fromLatin1(st.marker)));

        const Bound bound = bindParams(st, params);
        const auto &[values, pointers, lengths, formats, types, key] = bound;
        QByteArray name = prepared_.value(key);
        const bool prepareNow = name.isEmpty() && !unpreparable_.contains(key) && ++seen_[key] > 1 &&
                                prepared_.size() < kMaxPrepared;
        if (prepareNow)
            name = "printara_q" + QByteArray::number(++lastName_);

        const PGTransactionStatusType now = PQtransactionStatus(c_);
        if (PQstatus(c_) != CONNECTION_OK)
            throw DbError(QStringLiteral("The database connection is broken: %1").arg(errorText(c_)));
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
        const bool inHost = hostState_ == PQTRANS_INTRANS;
        const bool open = held_ == Held::None;
        const bool keep = inCall_ && !noHold_; // the transaction or savepoint stays for the call's next statement

        // One round trip (note 6): the opening (when nothing is open yet), the
        // statement, the closing (unless it is kept) and a sync go out together;
        // the session's own styles go with the rollback. The styles are set
        // only where the session differs (libpq knows its settings).
        const char *dateStyle = PQparameterStatus(c_, "DateStyle");
        const char *encoding = PQparameterStatus(c_, "client_encoding");
        const bool styled = dateStyle && std::strncmp(dateStyle, "ISO", 3) == 0 && encoding &&
                            std::strcmp(encoding, "UTF8") == 0;
        const char *const *opening = !open ? kNothing
                                     : inHost ? (styled ? kOpenInHostStyled : kOpenInHost)
                                              : (styled ? kOpenOwnStyled : kOpenOwn);
        const char *const *closing = keep ? kNothing : inHost ? kCloseInHost : kCloseOwn;
        const bool askTimeouts = open && keep && !inHost; // the host's own transaction idles as it would anyway
        Result result;
        Running running(*this);
        if (!PQenterPipelineMode(c_))
            throw DbError(errorText(c_));
        unsure_ = true; // until every answer is read
        try {
            for (const char *const *q = opening; *q; ++q)
                send(*q);
            if (askTimeouts)
                send(kTimeouts);
            if (prepareNow) {
                if (!PQsendPrepare(c_, name.constData(), st.text.constData(), int(types.size()), types.data()))
                    throw DbError(errorText(c_));
                pending_ = name;
            }
            const int sent =
                name.isEmpty() ? PQsendQueryParams(c_, st.text.constData(), int(values.size()), types.data(),
                                                   pointers.data(), lengths.data(), formats.data(), 0)
                               : PQsendQueryPrepared(c_, name.constData(), int(values.size()), pointers.data(),
                                                     lengths.data(), formats.data(), 0);
            if (!sent)
                throw DbError(errorText(c_));
            for (const char *const *q = closing; *q; ++q)
                send(*q);
            if (!PQpipelineSync(c_))
                throw DbError(errorText(c_));
            QString failure;
            for (const char *const *q = opening; *q; ++q)
                readCommand(failure);
            if (open && keep && failure.isEmpty())
                held_ = inHost ? Held::Savepoint : Held::Own;
            if (askTimeouts && readTimeouts(failure))
                noHold_ = true;
            bool taken = false; // a statement of the host's already has the name
            if (prepareNow) {
                QByteArray state;
                const bool opened = failure.isEmpty();
                if (readCommand(failure, &state) && opened)
                    prepared_.insert(key, name);
                taken = state == "42P05"; // duplicate_prepared_statement
                pending_.clear();
            }
            bool refused = false;
            if (failure.isEmpty()) {
                PQsetSingleRowMode(c_);
                readRows(result, failure, refused);
            } else {
                readCommand(failure); // the statement, skipped
            }
            for (const char *const *q = closing; *q; ++q)
                readCommand(failure);
            readSync();
            if (!PQexitPipelineMode(c_))
                throw DbError(errorText(c_)); // results still queued: drained by the failure path
            unsure_ = false;
            // A failed statement aborted what was open; a server that ends idle
            // transactions must not find ours waiting between statements.
            if (!failure.isEmpty() || refused || taken || noHold_ || held_ == Held::None)
                restore();
            if (taken) {
                unpreparable_.insert(key);
                return runReadOnly(sql, params);
            }
            if (refused)
                throw DbError(QString::fromLatin1(kNotOneReadOnlyStatement));
            if (!failure.isEmpty())
                throw DbError(failure);
        } catch (const DbError &) {
            unsure();
            if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
                abandon();
            throw;
        } catch (...) {
            unsure();
            abandon();
            throw;
        }
        if (PQtransactionStatus(c_) != (held_ != Held::None ? PQTRANS_INTRANS : hostState_))
            throw DbError(QStringLiteral("The database connection's transaction state changed during the report"));
        if (held_ != Held::None)
            pr::hostturn::hold(&PgConnection::hostTurn, this);
        return result;
    }

    // Note 9: a detail's runs for its master's next rows, one round trip for
    // them all. Only a text already prepared, inside the call's transaction
    // or savepoint (which a first run opens); otherwise nothing is run here
    // and the caller runs the text alone.
    bool batches() const override { return true; }

    std::vector<Outcome> runEach(const QString &sql, const std::vector<Params> &sets) override {
        std::vector<Outcome> out;
        if (!c_ || held_ == Held::None || PQstatus(c_) != CONNECTION_OK ||
            PQtransactionStatus(c_) != PQTRANS_INTRANS || PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
            return out;
        const Scanned st = scanned(sql);
        if (st.empty || st.several || refusedFirstWord(st.firstWord) || !st.marker.isEmpty())
            return out;
        std::vector<Bound> bound;
        QByteArray name;
        for (const Params &p : sets) {
            Bound b;
            try {
                b = bindParams(st, p);
            } catch (const DbError &) {
                break; // run alone, it says why
            }
            const QByteArray n = prepared_.value(b.key);
            if (n.isEmpty() || (!name.isEmpty() && n != name))
                break; // a null among the values: another statement
            name = n;
            bound.push_back(std::move(b));
        }
        if (bound.size() < 2)
            return out;

        Running running(*this);
        if (!PQenterPipelineMode(c_))
            throw DbError(errorText(c_));
        unsure_ = true;
        try {
            for (const Bound &b : bound)
                if (!PQsendQueryPrepared(c_, name.constData(), int(b.values.size()), b.pointers.data(),
                                         b.lengths.data(), b.formats.data(), 0))
                    throw DbError(errorText(c_));
            if (!PQpipelineSync(c_))
                throw DbError(errorText(c_));
            bool failed = false; // the transaction is aborted: the rest were skipped
            for (size_t i = 0; i < bound.size(); ++i) {
                if (failed) {
                    QString skipped;
                    readCommand(skipped);
                    continue;
                }
                Outcome o;
                QString failure;
                bool refused = false;
                PQsetSingleRowMode(c_);
                try {
                    readRows(o.result, failure, refused);
                } catch (const DbError &e) {
                    // A result the row store refused: its own outcome; the rest is stopped.
                    abandon();
                    o.error = e.message();
                    out.push_back(std::move(o));
                    return out;
                }
                if (refused)
                    o.error = QString::fromLatin1(kNotOneReadOnlyStatement);
                else if (!failure.isEmpty())
                    o.error = failure;
                failed = !o.error.isEmpty();
                out.push_back(std::move(o));
            }
            readSync();
            if (!PQexitPipelineMode(c_))
                throw DbError(errorText(c_));
            unsure_ = false;
            if (failed)
                restore();
        } catch (...) {
            abandon();
            throw;
        }
        if (PQtransactionStatus(c_) != (held_ != Held::None ? PQTRANS_INTRANS : hostState_))
            throw DbError(QStringLiteral("The database connection's transaction state changed during the report"));
        return out;
    }

    void callBegins() override {
        inCall_ = true;
        noHold_ = false;
    }

    void callEnds() override {
        inCall_ = false;
        noHold_ = false;
        if (c_ && held_ != Held::None)
            restore();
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
        if (!c_ || PQstatus(c_) != CONNECTION_OK)
            return;
        const PGTransactionStatusType state = PQtransactionStatus(c_);
        if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF || (state != PQTRANS_IDLE && state != PQTRANS_INTRANS)) {
            uncertain_ = names + unsureNames;
            return;
        }
        // Only statements that exist are deallocated: a failing command would
        // abort the host's open transaction.
        if (!unsureNames.isEmpty()) {
            QByteArray sql = "select name from pg_prepared_statements where name in (";
            for (qsizetype i = 0; i < unsureNames.size(); ++i)
                sql += (i ? ",'" : "'") + unsureNames[i] + '\''; // the driver's own names: letters, '_', digits
            ResultPtr r(PQexec(c_, (sql + ')').constData()));
            if (PQresultStatus(r.get()) == PGRES_TUPLES_OK)
                for (int row = 0; row < PQntuples(r.get()); ++row)
                    names << QByteArray(PQgetvalue(r.get(), row, 0));
        }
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
        ResultPtr done(PQexec(c_, sql.constData()));
        if (inHost && PQresultStatus(done.get()) != PGRES_COMMAND_OK)
            ResultPtr back(PQexec(c_, "ROLLBACK TO SAVEPOINT printara_end;RELEASE SAVEPOINT printara_end"));
    }

    void detach() override {
        if (held_ != Held::None || !prepared_.isEmpty() || !uncertain_.isEmpty())
            endCall();
        inCall_ = false;
        forget();
        c_ = nullptr;
    }
    bool attached() const override { return c_ != nullptr; }

private:
    static constexpr const char *kOpenOwn[] = {
        "BEGIN READ ONLY",
        "SELECT set_config('DateStyle', 'ISO, YMD', true), set_config('client_encoding', 'UTF8', true)", nullptr};
    static constexpr const char *kOpenOwnStyled[] = {"BEGIN READ ONLY", nullptr};
    static constexpr const char *kCloseOwn[] = {"ROLLBACK", nullptr};
    static constexpr const char *kOpenInHost[] = {
        "SAVEPOINT printara_report",
        "SELECT set_config('transaction_read_only', 'on', true), set_config('DateStyle', 'ISO, YMD', true),"
        " set_config('client_encoding', 'UTF8', true)",
        nullptr};
    static constexpr const char *kOpenInHostStyled[] = {
        "SAVEPOINT printara_report", "SELECT set_config('transaction_read_only', 'on', true)", nullptr};
    static constexpr const char *kCloseInHost[] = {"ROLLBACK TO SAVEPOINT printara_report",
                                                   "RELEASE SAVEPOINT printara_report", nullptr};
    static constexpr const char *kNothing[] = {nullptr};
    // Timeouts that would end a transaction idling between statements
    // (transaction_timeout only on servers that have it).
    static constexpr const char *kTimeouts =
        "SELECT current_setting('idle_in_transaction_session_timeout'), "
        "current_setting('transaction_timeout', true)";

    // A report runs the same few texts for every document: each is scanned once.
    Scanned scanned(const QString &sql) {
        const auto it = scans_.constFind(sql);
        if (it != scans_.constEnd())
            return *it;
        if (scans_.size() >= kMaxPrepared)
            scans_.clear();
        return *scans_.insert(sql, scan(sql));
    }

    // A prepare whose answer was never read may or may not have been made.
    void unsure() {
        if (!pending_.isEmpty())
            uncertain_ << pending_;
        pending_.clear();
    }

    void send(const char *sql) {
        if (!PQsendQueryParams(c_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
            throw DbError(errorText(c_));
    }

    // The results of one command of the pipeline; the first failure is kept.
    // True when the command succeeded; state: its error's SQLSTATE.
    bool readCommand(QString &failure, QByteArray *state = nullptr) {
        bool ok = true;
        for (;;) {
            await();
            ResultPtr r(PQgetResult(c_));
            if (!r)
                return ok;
            const ExecStatusType s = PQresultStatus(r.get());
            if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
                ok = false;
            if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && state)
                *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && failure.isEmpty())
                failure = errorText(c_, r.get());
        }
    }

    void readSync() {
        for (;;) {
            await();
            ResultPtr r(PQgetResult(c_));
            if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
                return;
            if (!r && PQstatus(c_) != CONNECTION_OK)
                throw DbError(errorText(c_));
        }
    }

    // The host's state as it was before the driver's transaction or
    // savepoint: whatever is open of the driver's is rolled back. Never throws.
    void restore() noexcept {
        const bool ours = held_ != Held::None, unsure = unsure_;
        forget();
        unsure_ = false;
        if (!c_ || PQstatus(c_) != CONNECTION_OK || PQpipelineStatus(c_) != PQ_PIPELINE_OFF)
            return;
        const PGTransactionStatusType now = PQtransactionStatus(c_);
        if (hostState_ != PQTRANS_INTRANS) {
            if (now != PQTRANS_IDLE)
                ResultPtr r(PQexec(c_, "ROLLBACK"));
            return;
        }
        // Inside the host's transaction the state does not tell whether the
        // savepoint is there, and rolling back to one that is not would abort it.
        if (!ours && !unsure && now == PQTRANS_INTRANS)
            return;
        if (ours || now == PQTRANS_INERROR) {
            ResultPtr r(PQexec(c_, "ROLLBACK TO SAVEPOINT printara_report; RELEASE SAVEPOINT printara_report"));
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

    void forget() noexcept {
        held_ = Held::None;
        pr::hostturn::letGo(this);
    }

    // The host's code may run next: what the driver holds for the call goes,
    // unless a statement of its is under way (the cancel poll runs in it).
    static void hostTurn(void *self) {
        auto *c = static_cast<PgConnection *>(self);
        if (!c->running_)
            c->restore();
    }

    // Marks the statement under way.
    class Running {
    public:
        explicit Running(PgConnection &c) : c_(c) { c_.running_ = true; }
        ~Running() { c_.running_ = false; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        PgConnection &c_;
    };

    // The answer to kTimeouts: true when the server ends a transaction that
    // idles or lasts (then the driver keeps nothing open between statements).
    bool readTimeouts(QString &failure) {
        bool set = false;
        for (;;) {
            await();
            ResultPtr r(PQgetResult(c_));
            if (!r)
                return set;
            const ExecStatusType s = PQresultStatus(r.get());
            if (s == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
                for (int col = 0; col < PQnfields(r.get()); ++col)
                    if (!PQgetisnull(r.get(), 0, col) && std::strcmp(PQgetvalue(r.get(), 0, col), "0") != 0)
                        set = true;
            } else if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && failure.isEmpty()) {
                failure = errorText(c_, r.get());
            }
        }
    }

    // A run stopped half way (a cancel, a result the row store refused): the
    // server stops the statement, what is under way is read and dropped.
    void abandon() {
        if (PQpipelineStatus(c_) != PQ_PIPELINE_OFF) {
            if (PGcancel *cancel = PQgetCancel(c_)) {
                char why[256];
                PQcancel(cancel, why, sizeof why);
                PQfreeCancel(cancel);
            }
            PQpipelineSync(c_); // harmless when the sync went out already
            for (int syncs = 0; syncs < 2 && PQstatus(c_) == CONNECTION_OK;) {
                PGresult *r = PQgetResult(c_);
                if (!r) {
                    if (PQexitPipelineMode(c_))
                        break;
                    continue;
                }
                if (PQresultStatus(r) == PGRES_PIPELINE_SYNC)
                    ++syncs;
                discardCopy(PQresultStatus(r));
                PQclear(r);
                if (PQexitPipelineMode(c_))
                    break;
            }
        }
        restore();
    }

    // Waits until libpq has a whole result to hand out, in short slices so a
    // user's cancel is seen while the server works.
    void await() {
        for (;;) {
            const int flush = PQflush(c_);
            if (flush < 0)
                throw DbError(errorText(c_));
            if (flush == 0 && !PQisBusy(c_))
                return;
            if (pr::cancel::requested())
                throw CancelledError();
            pollfd p{PQsocket(c_), short(POLLIN | (flush == 1 ? POLLOUT : 0)), 0};
            const int rc = ::poll(&p, 1, 50);
            if (rc < 0 && errno != EINTR)
                throw DbError(QStringLiteral("Waiting for the database server: %1").arg(QString::fromLocal8Bit(
                    std::strerror(errno))));
            if (rc > 0 && !PQconsumeInput(c_))
                throw DbError(errorText(c_));
        }
    }

    // A copy in progress has to be ended before its result comes.
    void discardCopy(ExecStatusType status) {
        if (status == PGRES_COPY_OUT) {
            char *buffer = nullptr;
            while (PQgetCopyData(c_, &buffer, 0) >= 0)
                PQfreemem(buffer);
        } else if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
            PQputCopyEnd(c_, "refused");
        }
    }

    // The statement's rows, one at a time, into result.
    void readRows(Result &result, QString &failure, bool &refused) {
        std::vector<Oid> columnTypes;
        bool described = false;
        for (;;) {
            await();
            ResultPtr r(PQgetResult(c_));
            if (!r)
                return;
            switch (PQresultStatus(r.get())) {
            case PGRES_SINGLE_TUPLE:
            case PGRES_TUPLES_OK: {
                const int columns = PQnfields(r.get());
                if (!described) {
                    described = true;
                    result.columns.reserve(size_t(columns));
                    for (int c = 0; c < columns; ++c) {
                        columnTypes.push_back(PQftype(r.get(), c));
                        result.columns.push_back({QString::fromUtf8(PQfname(r.get(), c)),
                                                  declaredType(PQftype(r.get(), c), PQfmod(r.get(), c))});
                    }
                }
                for (int row = 0; row < PQntuples(r.get()); ++row) {
                    std::vector<QVariant> cells(static_cast<size_t>(columns));
                    for (int c = 0; c < columns; ++c)
                        if (!PQgetisnull(r.get(), row, c))
                            cells[size_t(c)] = cellValue(columnTypes[size_t(c)], PQgetvalue(r.get(), row, c),
                                                         PQgetlength(r.get(), row, c));
                    result.addRow(std::move(cells)); // may refuse: abandon() stops the statement
                }
                break;
            }
            case PGRES_COMMAND_OK:
                break;
            case PGRES_COPY_OUT:
            case PGRES_COPY_IN:
            case PGRES_COPY_BOTH:
                discardCopy(PQresultStatus(r.get()));
                refused = true;
                break;
            default:
                if (failure.isEmpty()) {
                    refused = readOnlyViolation(r.get());
                    failure = errorText(c_, r.get());
                }
                break;
            }
        }
    }

    PGconn *c_;
    // The read-only transaction or savepoint kept open for the print call
    // (note 8), and the host's transaction state it returns to.
    enum class Held { None, Own, Savepoint };
    Held held_ = Held::None;
    PGTransactionStatusType hostState_ = PQTRANS_IDLE;
    bool inCall_ = false;  // between beginCall() and endCall()
    bool noHold_ = false;  // the server ends idle transactions: nothing kept for this call
    bool running_ = false; // a statement is under way
    bool unsure_ = false;  // a run was cut off before its answers were read
    // Statement reuse within a print call (note 7), by text and parameter types.
    static constexpr qsizetype kMaxPrepared = 64;
    QHash<QByteArray, QByteArray> prepared_; // -> the statement's name
    QHash<QByteArray, int> seen_;            // texts run so far in the call
    QHash<QString, Scanned> scans_;          // texts as the server gets them
    QSet<QByteArray> unpreparable_;          // their name was the host's: run unprepared
    QByteArray pending_;                     // prepare sent, its answer not read yet
    QList<QByteArray> uncertain_;            // prepares whose answer was lost to a cancel or failure
    int lastName_ = 0;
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
