// Values between the server's text form and the row store's storage form,
// and parameters as libpq takes them.
#include "platform/db/pg_values.h"

#include "platform/common/error.h"
#include "platform/db/libpq_loader.h"
#include "platform/db/localzone.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace pr::db::pg {

namespace {

// Type oids of the server's built-in types (pg_type.oid; fixed for all versions).
enum : Oid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
    kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700
};

} // namespace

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

namespace {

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

} // namespace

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
        return localReadingOf(QDateTime(d, t, Qt::OffsetFromUTC, offset));
    }
    default:
        return text();
    }
}

namespace {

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

} // namespace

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

} // namespace pr::db::pg
