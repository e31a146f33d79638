// SqlQuery: SQL text as lines, named parameters bound by value, fields created
// on every open from the declared column types, and the detail link.
//
// A driver (Connection) returns each cell in its storage form -- qint64,
// double, QString (UTF-8 decoded), QByteArray, or a value already typed -- and
// the declared type of each column. Turning storage into the field's native
// value happens here, once, so every driver gets the same fields. A cell that
// does not read as its column's type (a text in an INTEGER column, a malformed
// date) is kept as stored rather than dropped: the report then prints what the
// database holds.
#include "platform/common/error.h"
#include "platform/common/hostturn.h"
#include "platform/db/datasource.h"
#include "platform/db/isodatetime.h"
#include "platform/db/sqlquery.h"
#include "platform/settings/settings.h"

#include <algorithm>


namespace pr::db {

namespace {

// ":name" placeholders outside quotes and comments; "::" (a cast) is not one.
QStringList parseParamNames(const QString &sql) {
    QStringList out;
    const int n = int(sql.size());
    int i = 0;
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            const int close = sql.indexOf(c, i + 1);
            i = close < 0 ? n : close + 1; // a doubled quote just reopens the literal
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const int eol = sql.indexOf(u'\n', i);
            i = eol < 0 ? n : eol + 1;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && sql.at(i + 1) == u':') {
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (j > i + 1) {
                const QString name = sql.mid(i + 1, j - i - 1);
                if (!out.contains(name, Qt::CaseInsensitive))
                    out << name;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return out;
}


QTime isoTime(const QString &s) {
    const QString t = s.trimmed();
    QTime tm = QTime::fromString(t, Qt::ISODateWithMs);
    if (!tm.isValid() && t.size() > 10)
        tm = parseIsoDateTime(t).time(); // a full date-time in a TIME column
    return tm;
}

int typeId(const QVariant &v) { return v.metaType().id(); }
bool isStorageNumber(const QVariant &v) {
    const int id = typeId(v);
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Double || id == QMetaType::Bool;
}

// One case per field type, kept in one switch so the rules of every type read
// side by side (a cell of one type may be stored as another).
QVariant toNative(QVariant &&raw, FieldType type) {
    if (raw.isNull())
        return QVariant();
    const int id = typeId(raw);
    switch (type) {
    case FieldType::Integer:
        if (id == QMetaType::LongLong)
            return std::move(raw);
        if (id == QMetaType::Int || id == QMetaType::Bool)
            return raw.toLongLong();
        if (id == QMetaType::Double) {
            const double d = raw.toDouble();
            if (d == double(qint64(d)))
                return qint64(d);
            return std::move(raw); // a fraction stays a fraction
        }
        if (id == QMetaType::QString) {
            bool ok = false;
            const qint64 n = raw.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
        }
        return std::move(raw);
    case FieldType::Float:
        if (id == QMetaType::Double)
            return std::move(raw);
        if (isStorageNumber(raw))
            return raw.toDouble();
        if (id == QMetaType::QString) {
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            if (ok)
                return d;
        }
        return std::move(raw);
    case FieldType::Boolean:
        if (isStorageNumber(raw))
            return raw.toDouble() != 0.0;
        if (id == QMetaType::QString) {
            const QString s = raw.toString().trimmed().toLower();
            if (s == u"t" || s == u"true" || s == u"y" || s == u"yes" || s == u"1")
                return true;
            if (s == u"f" || s == u"false" || s == u"n" || s == u"no" || s == u"0")
                return false;
        }
        return std::move(raw);
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Unknown:
        if (id == QMetaType::QString)
            return std::move(raw);
        if (id == QMetaType::Double)
            return QString::number(raw.toDouble(), 'g', 15);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(raw.toByteArray());
        return raw.toString();
    case FieldType::Date:
    case FieldType::DateTime:
        if (id == QMetaType::QString) {
            const QString s = raw.toString();
            if (s.trimmed().isEmpty())
                return QVariant(); // loosely typed databases store "no date" as ''
            const QDateTime dt = parseIsoDateTime(s);
            if (!dt.isValid())
                return std::move(raw);
            if (type == FieldType::Date)
                return dt.date();
            return dt;
        }
        if (id == QMetaType::QDateTime)
            return type == FieldType::Date ? QVariant(raw.toDateTime().date()) : raw;
        if (id == QMetaType::QDate)
            return type == FieldType::Date ? raw : QVariant(wallClock(raw.toDate()));
        return std::move(raw);
    case FieldType::Time:
        if (id == QMetaType::QString) {
            const QString s = raw.toString();
            if (s.trimmed().isEmpty())
                return QVariant();
            const QTime t = isoTime(s);
            if (t.isValid())
                return t;
            return std::move(raw);
        }
        if (id == QMetaType::QDateTime)
            return raw.toDateTime().time();
        return std::move(raw);
    case FieldType::Blob:
    case FieldType::Graphic:
        if (id == QMetaType::QByteArray)
            return std::move(raw);
        if (id == QMetaType::QString)
            return raw.toString().toUtf8();
        return std::move(raw);
    }
    return std::move(raw);
}

FieldType typeOfStorage(const QVariant &v) {
    switch (typeId(v)) {
    case QMetaType::LongLong:
    case QMetaType::Int: return FieldType::Integer;
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QByteArray: return FieldType::Blob;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::QTime: return FieldType::Time;
    default: return FieldType::Text;
    }
}

} // namespace

FieldType fieldTypeFromDeclared(const QString &declared, int *size) {
    if (size)
        *size = 0;
    QString d = declared.trimmed().toUpper();
    if (d.isEmpty())
        return FieldType::Unknown;
    int length = 0;
    const int paren = d.indexOf(u'(');
    if (paren >= 0) {
        const int close = d.indexOf(u')', paren);
        const QString args = d.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        length = args.section(u',', 0, 0).trimmed().toInt();
        d = (d.left(paren) + (close < 0 ? QString() : d.mid(close + 1))).simplified();
    }
    // Checked in this order: specific names first, then the substring rules
    // SQLite itself applies to declared types (INT, CHAR/TEXT/CLOB, BLOB, REAL...).
    if (d == u"DATE")
        return FieldType::Date;
    if (d == u"DATETIME" || d.startsWith(u"TIMESTAMP"))
        return FieldType::DateTime;
    if (d == u"TIME" || d == u"TIMETZ" || d.startsWith(u"TIME "))
        return FieldType::Time;
    if (d == u"BOOL" || d == u"BOOLEAN" || d == u"BIT" || d == u"LOGICAL")
        return FieldType::Boolean;
    if (d.contains(u"REAL") || d.contains(u"FLOA") || d.contains(u"DOUB") || d.startsWith(u"NUMERIC") ||
        d.startsWith(u"DECIMAL") || d == u"MONEY" || d == u"CURRENCY")
        return FieldType::Float;
    if (d.startsWith(u"INTERVAL"))
        return FieldType::Text;
    if (d.contains(u"INT") || d == u"SERIAL" || d == u"BIGSERIAL" || d == u"SMALLSERIAL" || d == u"AUTOINC")
        return FieldType::Integer;
    if (d.contains(u"MEMO") || d.contains(u"TEXT") || d.contains(u"CLOB"))
        return FieldType::Memo;
    if (d.contains(u"CHAR")) {
        if (size)
            *size = length;
        return FieldType::Text;
    }
    if (d.contains(u"GRAPHIC") || d.contains(u"IMAGE"))
        return FieldType::Graphic;
    if (d.contains(u"BLOB") || d == u"BYTEA" || d.contains(u"BINARY"))
        return FieldType::Blob;
    return FieldType::Unknown;
}

SqlQuery::SqlQuery(QString name, Connection **connection) : DataSet(std::move(name)), conn_(connection) {}

SqlQuery::~SqlQuery() {
    if (master_)
        master_->removeDetail(this);
}

void SqlQuery::clearSql() {
    close(); // new text, new fields
    sql_.clear();
}

void SqlQuery::addSql(const QString &line) {
    close();
    sql_ << line;
}

void SqlQuery::setSql(const QString &text) {
    close();
    sql_ = text.split(u'\n');
    for (QString &l : sql_)
        if (l.endsWith(u'\r'))
            l.chop(1);
}

QString SqlQuery::sql() const {
    return sql_.join(u'\n');
}

void SqlQuery::setParam(const QString &name, const QVariant &v) {
    for (auto &p : params_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = v;
            return;
        }
    params_.emplace_back(name, v);
}

QVariant SqlQuery::param(const QString &name) const {
    for (const auto &p : params_)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return QVariant();
}

QStringList SqlQuery::paramNames() const {
    return parseParamNames(sql());
}

void SqlQuery::setDataSource(DataSource *src) {
    DataSet *master = src ? src->dataSet() : nullptr;
    if (master == this)
        throw DbError(QStringLiteral("%1: a data set cannot be its own master").arg(name()));
    if (master_)
        master_->removeDetail(this);
    source_ = src;
    master_ = master;
    if (master_)
        master_->addDetail(this);
}

void SqlQuery::masterDestroyed(DataSet *master) {
    if (master != master_)
        return;
    master_ = nullptr;
    source_ = nullptr;
}

void SqlQuery::doOpen() {
    Connection *conn = conn_ ? *conn_ : nullptr;
    if (!conn || !conn->attached())
        throw DbError(QStringLiteral("%1: no database connection").arg(name()));

    const QString text = sql();
    if (master_ && master_->active()) {
        for (const QString &p : parseParamNames(text))
            if (Field *f = master_->findField(p))
                setParam(p, f->value());
    }

    Connection::Result result;
    if (!takeAhead(conn, text, result))
        result = runAhead(conn, text);

    for (size_t c = 0; c < result.columns.size(); ++c) {
        int size = 0;
        fieldTypeFromDeclared(result.columns[c].declaredType, &size);
        addField(result.columns[c].name, result.type(c), size);
    }
    if (result.rows.columns() != int(result.columns.size()))
        result.rows.reset(int(result.columns.size())); // no row came
    rows_ = std::move(result.rows);
}

namespace {
// The same values of the same types: a value of another type may be bound as
// another server type.
bool sameParams(const Connection::Params &a, const Connection::Params &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].second.metaType() != b[i].second.metaType() ||
            a[i].second != b[i].second)
            return false;
    return true;
}
// Runs fetched with one, for the master's next rows: a first batch of
// 16, each next one twice the last while the master's rows are read in
// order, up to 512. On PostgreSQL a 20,000-document register waited 0.48 s
// in batches of 16 and 0.33 s in batches of 256 (1,180 round trips against
// 80); 512 runs of the register's resolutions hold some 300 KB.
constexpr int kAheadFirst = 16;
constexpr int kAheadMost = 512;
} // namespace

// A run fetched ahead serves this open when it was fetched in this call for
// the same text and the same values; anything else drops what was fetched.
bool SqlQuery::takeAhead(Connection *conn, const QString &text, Connection::Result &result) {
    if (ahead_.empty())
        return false;
    Ahead a = std::move(ahead_.front());
    ahead_.pop_front();
    auto dropAll = [this] {
        ahead_.clear();
        runs_.reset();
    };
    // The host may have written in its turn since they were fetched.
    if (conn != aheadConn_ || conn->callMark() != aheadMark_ || pr::hostturn::turns() != aheadTurn_ ||
        a.sql != text || !sameParams(a.params, params_)) {
        dropAll();
        aheadDepth_ = 0; // the next batch starts small again
        return false;
    }
    std::optional<Connection::Outcome> outcome = runs_->take(a.index);
    if (!outcome) {
        dropAll();
        return false;
    }
    if (!outcome->error.isEmpty()) {
        dropAll();
        throw DbError(outcome->error);
    }
    if (ahead_.empty())
        runs_.reset();
    result = std::move(outcome->result);
    return true;
}

// A detail runs once for every row of its master. Where each statement waits
// on a server, the runs for the master's next rows go with this one, their
// values read from the master's rows as the link reads them when it gets
// there; each waits for its own open (takeAhead), its failure included.
Connection::Result SqlQuery::runAhead(Connection *conn, const QString &text) {
    ahead_.clear();
    runs_.reset();
    if (!conn->batches() || !master_ || !master_->active())
        return conn->run(text, params_);
    std::vector<std::pair<size_t, int>> links; // parameter, master column
    for (const QString &p : parseParamNames(text))
        if (const Field *f = master_->findField(p))
            for (size_t i = 0; i < params_.size(); ++i)
                if (params_[i].first.compare(p, Qt::CaseInsensitive) == 0)
                    links.emplace_back(i, f->index());
    std::vector<Connection::Params> sets{params_};
    const int at = master_->recNo();
    // Deeper while the master's rows follow on in the same call; anew otherwise.
    const bool follows = aheadDepth_ > 0 && conn == aheadConn_ && conn->callMark() == aheadMark_;
    const int depth = follows ? std::min(aheadDepth_ * 2, kAheadMost) : kAheadFirst;
    for (int k = 1; k <= depth && !links.empty(); ++k) {
        const int row = master_->storageRowAt(at + k);
        if (row < 0)
            break;
        Connection::Params p = params_;
        for (const auto &[param, column] : links)
            p[param].second = master_->rows().value(row, column);
        sets.push_back(std::move(p));
    }
    if (sets.size() == 1)
        return conn->run(text, params_);
    const unsigned long long turn = pr::hostturn::turns();
    std::unique_ptr<Connection::Runs> runs = conn->runEach(text, sets);
    std::optional<Connection::Outcome> first = runs ? runs->take(0) : std::nullopt;
    if (!first)
        return conn->run(text, params_);
    if (!first->error.isEmpty())
        throw DbError(first->error);
    aheadConn_ = conn;
    aheadMark_ = conn->callMark();
    aheadTurn_ = turn;
    aheadDepth_ = depth;
    for (size_t i = 1; i < sets.size(); ++i)
        ahead_.push_back({text, std::move(sets[i]), i});
    runs_ = std::move(runs);
    return std::move(first->result);
}

namespace {
class MadeRuns final : public Connection::Runs {
public:
    explicit MadeRuns(std::vector<Connection::Outcome> outcomes) : outcomes_(std::move(outcomes)) {}
    std::optional<Connection::Outcome> take(size_t i) override {
        if (i >= outcomes_.size())
            return std::nullopt;
        return std::move(outcomes_[i]);
    }

private:
    std::vector<Connection::Outcome> outcomes_;
};
} // namespace

std::unique_ptr<Connection::Runs> Connection::madeRuns(std::vector<Outcome> outcomes) {
    return std::make_unique<MadeRuns>(std::move(outcomes));
}

std::unique_ptr<Connection::Runs> Connection::runEach(const QString &sql, const std::vector<Params> &sets) {
    std::vector<Outcome> out;
    for (const Params &p : sets) {
        Outcome o;
        try {
            o.result = run(sql, p);
        } catch (const DbError &e) {
            o.error = e.message();
            out.push_back(std::move(o));
            break;
        }
        out.push_back(std::move(o));
    }
    return madeRuns(std::move(out));
}

// ---------------------------------------------------------------- Connection::Result

void Connection::Result::begin() {
    begun_ = true;
    rows.reset(int(columns.size()));
    types_.clear();
    for (const Column &c : columns)
        types_.push_back(fieldTypeFromDeclared(c.declaredType));
    const settings::Settings &s = settings::current();
    maxRows_ = s.maxRows;
    maxBytes_ = size_t(s.maxResultMB) << 20;
}

FieldType Connection::Result::type(size_t column) const {
    const FieldType t = column < types_.size() ? types_[column]
                        : fieldTypeFromDeclared(column < columns.size() ? columns[column].declaredType : QString());
    return t == FieldType::Unknown ? FieldType::Text : t; // no value said otherwise
}

void Connection::Result::addRow(std::vector<QVariant> &&cells) {
    if (!begun_)
        begin();
    if (maxRows_ > 0 && rows.rows() >= maxRows_)
        throw DbError(QStringLiteral("The query returns more than %1 rows, the limit set by [Database] MaxRows")
                          .arg(maxRows_));
    rows.appendRow();
    const int row = rows.rows() - 1;
    const size_t n = std::min(cells.size(), types_.size());
    for (size_t c = 0; c < n; ++c) {
        QVariant &cell = cells[c];
        if (cell.isNull())
            continue;
        FieldType &t = types_[c];
        if (t == FieldType::Unknown)
            t = typeOfStorage(cell);
        // A date from text goes in as its wall-clock reading, with no QDateTime built.
        if ((t == FieldType::Date || t == FieldType::DateTime) && typeId(cell) == QMetaType::QString) {
            QDate d;
            QTime tm;
            if (parseIsoWallClock(cell.toString(), &d, &tm)) {
                if (t == FieldType::Date)
                    rows.setDate(row, int(c), d);
                else
                    rows.setWallClock(row, int(c), d, tm);
                continue;
            }
        }
        rows.set(row, int(c), toNative(std::move(cell), t));
    }
    if (maxBytes_ > 0 && rows.bytes() > maxBytes_) {
        rows.reset(int(columns.size())); // what was read goes at once
        throw DbError(QStringLiteral("The query result is larger than %1 MB, the limit set by [Database] MaxResultMB")
                          .arg(maxBytes_ >> 20));
    }
}

void SqlQuery::doClose() {
    DataSet::doClose(); // fields go, and with them their get-text handlers
}

} // namespace pr::db
