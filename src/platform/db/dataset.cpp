// Data set core: rows, the filtered view over them, navigation, fields and their
// texts, detail links.
//
// Rows hold native values (qint64, double, bool, QString, QDate, QDateTime,
// QTime, QByteArray; null) in a RowStore. view_ lists
// the rows that pass the filter, in storage order; cur_ indexes view_. A field
// reads the cell of "the current row", which is the row being edited when a
// memory table has one, else the row a filter is being evaluated on, else the
// row under the cursor -- so get-text handlers see the same row in every case.
#include "platform/db/dataset.h"
#include "platform/db/localzone.h"
#include "platform/db/isodatetime.h"

#include "platform/common/error.h"
#include "platform/settings/settings.h"
#include "platform/common/text8.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace pr::db {

namespace {

struct TypeName { FieldType type; const char *name; };
// Both directions of the name mapping read this one table, so a new FieldType needs its row here.
// Without one, fieldTypeName() answers "unknown" and the name read back gives Unknown.
constexpr TypeName kTypeNames[] = {
    {FieldType::Unknown, "unknown"}, {FieldType::Integer, "integer"}, {FieldType::Float, "float"},
    {FieldType::Boolean, "boolean"}, {FieldType::Text, "text"},       {FieldType::Memo, "memo"},
    {FieldType::Date, "date"},       {FieldType::DateTime, "datetime"}, {FieldType::Time, "time"},
    {FieldType::Blob, "blob"},       {FieldType::Graphic, "graphic"},
};

// Month and day names in the language of the regional formats.
QString formatDate(const QDate &d, const QString &format) {
    return settings::current().regional.locale.toString(d, format);
}
QString formatTime(const QTime &t, const QString &format) {
    return settings::current().regional.locale.toString(t, format);
}

// Cuts a text to n characters of the 8-bit text a field holds (no size: not cut).
QString cutTo(const QString &s, int n) {
    // A size of 0 or less means no limit. The cut counts a surrogate pair as one character, so a
    // size-3 field given two letters and two such pairs keeps both letters and the first pair,
    // four QChars in all.
    return n <= 0 ? s : eightBitLeft(s, n);
}

bool isNumeric(FieldType t) { return t == FieldType::Integer || t == FieldType::Float; }
bool isTextual(FieldType t) { return t == FieldType::Text || t == FieldType::Memo; }


} // namespace

QString fieldTypeName(FieldType t) {
    for (const auto &n : kTypeNames)
        if (n.type == t)
            return QString::fromLatin1(n.name);
    return QStringLiteral("unknown");
}

// Blanks around the name and letter case are ignored, so " Memo " gives Memo. A name that is not
// in the table gives Unknown and no error.
FieldType fieldTypeFromName(const QString &name) {
    const QString n = name.trimmed();
    for (const auto &tn : kTypeNames)
        if (n.compare(QLatin1String(tn.name), Qt::CaseInsensitive) == 0)
            return tn.type;
    return FieldType::Unknown;
}

// ---------------------------------------------------------------- Field

Field::Field(DataSet *owner, int index, QString name, FieldType type, int size)
    : owner_(owner), index_(index), name_(std::move(name)), type_(type), size_(size) {}

QVariant Field::value() const {
    return owner_->cell(index_);
}

// Also true when there is no current row, or when the row store has fewer columns than this
// field's index. A caller therefore can't tell a null cell from a missing row here.
bool Field::isNull() const {
    const int row = owner_->currentStorageRow();
    return row < 0 || index_ >= owner_->rows_.columns() || owner_->rows_.isNull(row, index_);
}

QString Field::displayText() const {
    return onGetText_ ? onGetText_(*this, true) : defaultText();
}

QString Field::text() const {
    return onGetText_ ? onGetText_(*this, false) : defaultText();
}

// Works in two stages: dates held in the store's compact kinds are formatted straight from their
// parts, and everything else is fetched as a QVariant and formatted by field type. A value whose
// native type doesn't match the field type falls out of the switch to the general conversions at
// the end.
QString Field::defaultText() const {
    const int row = owner_->currentStorageRow();
    if (row < 0 || index_ >= owner_->rows_.columns())
        return QString();
    const settings::Regional &reg = settings::current().regional;
    // Dates print straight from the stored wall-clock reading, without building a QDateTime.
    const RowStore &rows = owner_->rows_;
    const RowStore::Kind kind = rows.kind(row, index_);
    if (kind == RowStore::Kind::Null)
        return QString();
    if (kind == RowStore::Kind::Date && type_ == FieldType::Date)
        return formatDate(rows.date(row, index_), reg.shortDate);
    if (kind == RowStore::Kind::WallClock && type_ == FieldType::DateTime) {
        QString s = formatDate(rows.date(row, index_), reg.shortDate);
        const QTime t = rows.time(row, index_);
        // Midnight counts as "no time given": 2024-03-05 00:00 prints the date alone, while
        // 2024-03-05 00:01 adds the long time.
        if (t != QTime(0, 0))
            s += u' ' + formatTime(t, reg.longTime);
        return s;
    }
    const QVariant v = rows.value(row, index_);
    switch (type_) {
    case FieldType::Date:
        if (v.metaType().id() == QMetaType::QDate)
            return formatDate(v.toDate(), reg.shortDate);
        break;
    case FieldType::DateTime:
        if (v.metaType().id() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            QString s = formatDate(dt.date(), reg.shortDate);
            if (dt.time() != QTime(0, 0))
                s += u' ' + formatTime(dt.time(), reg.longTime);
            return s;
        }
        break;
    case FieldType::Time:
        if (v.metaType().id() == QMetaType::QTime)
            return formatTime(v.toTime(), reg.longTime);
        break;
    case FieldType::Float:
        if (v.metaType().id() == QMetaType::Double) {
            // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3.
            // The 'g' form turns to an exponent for large magnitudes: 1e15 prints as 1e+15.
            QString s = QString::number(v.toDouble(), 'g', 15);
            if (reg.decimalSeparator != u'.')
                s.replace(u'.', reg.decimalSeparator);
            return s;
        }
        break;
    // These words are fixed and do not follow the regional settings. Filter texts are compared
    // with them through asString(), so changing them changes which rows a filter on a boolean
    // field keeps.
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob:
    case FieldType::Graphic:
        return QString(); // binary content has no printable text
    default:
        break;
    }
    // Reached by a double in a column that isn't typed Float. It keeps the point as decimal
    // separator, because only the Float case applies the regional one.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Skips the get-text handler, which lets handlers and filters read the plain value. Binary fields
// differ from defaultText() here: their bytes are decoded as UTF-8, where defaultText() gives the
// empty text.
QString Field::asString() const {
    const QVariant v = owner_->cell(index_);
    if (v.isNull())
        return QString();
    if (type_ == FieldType::Blob || type_ == FieldType::Graphic)
        return QString::fromUtf8(v.toByteArray());
    return defaultText();
}

qint64 Field::asInteger() const {
    const QVariant v = owner_->cell(index_);
    if (v.isNull())
        return 0;
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double:
        // Halves round away from zero: 2.5 reads as 3 and -2.5 as -3.
        return qint64(std::llround(v.toDouble()));
    default:
        break;
    }
    // Other native types go through their text, which must be a whole number once trimmed: " 42 "
    // gives 42, while "4.5" or an empty text throws.
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                          .arg(v.toString(), name_));
    return n;
}

double Field::asFloat() const {
    const QVariant v = owner_->cell(index_);
    if (v.isNull())
        return 0.0;
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
        return v.toDouble();
    default:
        break;
    }
    QString s = v.toString().trimmed();
    // A text may use the regional separator or a point: with a comma set, both "1,5" and "1.5"
    // read as 1.5. Thousands separators are not removed, so a text that has them throws.
    s.replace(settings::current().regional.decimalSeparator, u'.');
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                          .arg(v.toString(), name_));
    return d;
}

// Reads fixed positions only, so the trimmed length decides which form is possible: 10 for a date,
// 16 with hh:mm, 19 with seconds, 21 to 23 with a fraction. The outputs are written only on
// success, and a caller must not use them after false.
bool parseIsoWallClock(QStringView text, QDate *date, QTime *time) {
    const QStringView t = text.trimmed();
    const qsizetype n = t.size();
    // Does its own bounds check, so it may be called before the length is known. The direct reads
    // of t[4], t[7] and the later separators have none and must stay behind the tests on n.
    auto digits = [&](qsizetype at, qsizetype count, int *out) {
        if (at + count > n)
            return false;
        int v = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    if (!digits(0, 4, &y) || n < 10 || t[4] != u'-' || !digits(5, 2, &mo) || t[7] != u'-' || !digits(8, 2, &d))
        return false;
    if (n > 10) {
        // "T" or " ", then hh:mm, :ss and .z to .zzz; anything else (a zone) is not a wall-clock reading.
        if ((t[10] != u'T' && t[10] != u' ') || n < 16 || !digits(11, 2, &h) || t[13] != u':' || !digits(14, 2, &mi))
            return false;
        if (n > 16 && (n < 19 || t[16] != u':' || !digits(17, 2, &s)))
            return false;
        if (n > 19) {
            const qsizetype frac = n - 20;
            if (t[19] != u'.' || frac < 1 || frac > 3 || !digits(20, frac, &ms))
                return false;
            // Scales a short fraction to milliseconds: ".5" is read as 5 and multiplied by ten
            // twice, giving 500; ".25" becomes 250.
            for (qsizetype i = frac; i < 3; ++i)
                ms *= 10;
        }
    }
    // The digits were only checked as digits; the calendar and clock ranges are checked here, so
    // 2023-02-29 or 25:00 gives false.
    const QDate dd(y, mo, d);
    const QTime tt(h, mi, s, ms);
    if (!dd.isValid() || !tt.isValid())
        return false;
    *date = dd;
    *time = tt;
    return true;
}

// Tries the zone-less reading first, then Qt's ISO parser for texts with a zone, and last a date
// and time parsed apart. The result is in local time, or invalid when none of the three fits.
QDateTime parseIsoDateTime(const QString &text) {
    QDate wallDate;
    QTime wallTime;
    if (parseIsoWallClock(text, &wallDate, &wallTime))
        return wallClock(wallDate, wallTime);
    QString t = text.trimmed();
    if (t.size() > 10 && t.at(10) == u' ')
        t[10] = u'T';
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // A text with a zone names an instant, which is moved to local time: "2024-03-05T10:00:00Z"
    // becomes 12:00 on a machine two hours ahead of UTC.
    if (dt.isValid())
        return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid())
        return QDateTime();
    // An ISO date takes ten characters, so once d is valid and the size is not 10 there is an
    // eleventh character for the t.at(10) below to read.
    if (t.size() == 10)
        return wallClock(d);
    // A zone-less time the local zone skips: fromString refuses it.
    const QTime tm = t.at(10) == u'T' ? QTime::fromString(t.mid(11), Qt::ISODateWithMs) : QTime();
    return tm.isValid() ? wallClock(d, tm) : QDateTime();
}

QDateTime Field::asDateTime() const {
    const QVariant v = owner_->cell(index_);
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return localReading(v.toDate());
    case QMetaType::QTime:
        // A time alone sits on the zero date of the original calendar.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QString:
        return parseIsoDateTime(v.toString());
    default:
        return QDateTime();
    }
}

// Writes to the row in editRow_, not to the row under the cursor, and throws when no row is being
// edited. The value is converted to the field's native type first; when that fails it throws
// before the store is touched, so the cell keeps what it had.
void Field::setValue(const QVariant &v) {
    if (owner_->editRow_ < 0)
        throw DbError(QStringLiteral("%1: data set not in insert mode").arg(owner_->name()));
    if ((type_ == FieldType::Date || type_ == FieldType::DateTime) && v.metaType().id() == QMetaType::QString) {
        // A zone-less text goes in as its wall-clock reading, with no QDateTime built.
        QDate d;
        QTime t;
        // A Date field keeps only the date part: "2024-03-05 10:30" stores 2024-03-05. Texts
        // refused here, such as those with a zone, go on to the switch below.
        if (parseIsoWallClock(v.toString(), &d, &t)) {
            if (type_ == FieldType::Date)
                owner_->rows_.setDate(owner_->editRow_, index_, d);
            else
                owner_->rows_.setWallClock(owner_->editRow_, index_, d, t);
            return;
        }
    }
    // Stays an invalid QVariant when v is null, and that is what clears the cell at the end.
    QVariant stored;
    if (!v.isNull()) {
        bool ok = true;
        switch (type_) {
        case FieldType::Text:
        case FieldType::Memo:
            stored = type_ == FieldType::Text ? cutTo(v.toString(), size_) : v.toString();
            break;
        case FieldType::Integer:
            // A double is tested apart because QVariant's own conversion would round it. So 3.0 is
            // stored as 3 and 3.5 raises the error, although asInteger() rounds when it reads a
            // double.
            if (v.metaType().id() == QMetaType::Double) {
                const double d = v.toDouble();
                ok = std::isfinite(d) && d == std::trunc(d);
                stored = qint64(d);
            } else {
                stored = v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok)
                                                                 : v.toLongLong(&ok);
            }
            break;
        case FieldType::Float:
            stored = v.toDouble(&ok);
            break;
        case FieldType::Boolean:
            // This conversion reports no failure, so ok stays true. For a text, QVariant takes the
            // empty text, "0" and "false" as false and anything else as true.
            stored = v.toBool();
            break;
        case FieldType::Date:
            stored = v.metaType().id() == QMetaType::QString ? parseIsoDateTime(v.toString()).date() : v.toDate();
            ok = stored.toDate().isValid();
            break;
        case FieldType::DateTime:
            stored = v.metaType().id() == QMetaType::QString ? parseIsoDateTime(v.toString()) : v.toDateTime();
            ok = stored.toDateTime().isValid();
            break;
        case FieldType::Time:
            stored = v.metaType().id() == QMetaType::QString ? QTime::fromString(v.toString(), Qt::ISODateWithMs)
                                                             : v.toTime();
            ok = stored.toTime().isValid();
            break;
        case FieldType::Blob:
        case FieldType::Graphic:
            stored = v.toByteArray();
            break;
        case FieldType::Unknown:
            stored = v;
            break;
        }
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                              .arg(v.toString(), fieldTypeName(type_), name_));
    }
    owner_->rows_.set(owner_->editRow_, index_, stored);
}

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(QString name) : name_(std::move(name)) {}

// Tells the sets that follow this one, so that they can drop their pointer to it before it
// dangles.
DataSet::~DataSet() {
    for (DataSet *d : details_)
        d->masterDestroyed(this);
}

// Loads through doOpen(), builds the filtered view, then fires afterOpen and the first scroll.
// Opening an open set does nothing; to read again, close it first, as syncDetails() does.
void DataSet::open() {
    if (active_)
        return;
    try {
        doOpen();
        // Must be set before rebuildView(), which leaves the view empty on an inactive set. The
        // filter is compiled after doOpen() because its conditions hold field indices, and those
        // belong to the fields just created.
        active_ = true;
        filterConds_ = filterActive() ? compileFilter(filterText_) : std::vector<FilterCondition>{};
        rebuildView();
    } catch (...) {
        // A failed load or a filter that doesn't compile leaves the set closed, with no view and
        // no cursor, and the caller gets the original exception.
        active_ = false;
        doClose();
        view_.clear();
        cur_ = -1;
        eof_ = true;
        throw;
    }
    // Runs before the first scroll, so get-text handlers attached here are in place when details
    // and afterScroll read the row. The view has already been built by then.
    if (afterOpen)
        afterOpen(*this);
    scrolled();
}

void DataSet::close() {
    if (!active_)
        return;
    doClose();
    active_ = false;
    editRow_ = -1;
    view_.clear();
    cur_ = -1;
    eof_ = true;
}

// The default drops the rows and then the fields. Any Field pointer or reference taken while the
// set was open is dead after this, unless a subclass overrides the hook to keep them.
void DataSet::doClose() {
    rows_.reset(0);
    clearFields();
}

void DataSet::first() {
    if (!active_)
        return;
    cur_ = view_.empty() ? -1 : 0;
    eof_ = view_.empty();
    scrolled();
}

// Reaching the end takes one call more than there are steps: with two rows, the first call moves
// to row 1, the second only sets eof_ and fires no scroll. A loop on eof() therefore handles the
// last row once.
void DataSet::next() {
    if (!active_ || view_.empty())
        return;
    if (cur_ + 1 < int(view_.size())) {
        ++cur_;
        scrolled();
    } else {
        eof_ = true; // stays on the last row, as the original engine does
    }
}

bool DataSet::eof() const { return !active_ || eof_; }
bool DataSet::isEmpty() const { return view_.empty(); }
int DataSet::recordCount() const { return int(view_.size()); }
int DataSet::recNo() const { return cur_; }

void DataSet::moveTo(int recNo) {
    if (!active_ || view_.empty())
        return;
    // Positions outside the view are clamped: with three rows, 10 goes to 2 and -1 goes to 0. A
    // bookmark taken before a filter shrank the view so still lands on a row.
    cur_ = std::clamp(recNo, 0, int(view_.size()) - 1);
    eof_ = false;
    scrolled();
}

// The order of the tests matters: the filter's row must win, or a condition checked during an edit
// would read the edited row instead of its own.
int DataSet::currentStorageRow() const {
    int row = -1;
    if (evalRow_ >= 0)
        row = evalRow_;
    else if (editRow_ >= 0)
        row = editRow_;
    else if (cur_ >= 0 && active_)
        row = view_[size_t(cur_)];
    // Gives no row for an index past the end of the store, which could otherwise outlive rows that
    // were cleared.
    return row < rows_.rows() ? row : -1;
}

int DataSet::storageRowAt(int recNo) const {
    return active_ && recNo >= 0 && recNo < int(view_.size()) ? view_[size_t(recNo)] : -1;
}

QVariant DataSet::cell(int field) const {
    const int row = currentStorageRow();
    if (row < 0 || field < 0 || field >= rows_.columns())
        return QVariant();
    // A reading of the local clock, converted with the zone loaded once (localzone.h).
    if (rows_.kind(row, field) == RowStore::Kind::WallClock)
        return localReading(rows_.date(row, field), rows_.time(row, field));
    return rows_.value(row, field);
}

Field *DataSet::findField(const QString &name) const {
    const auto it = fieldIndex_.constFind(name.toCaseFolded());
    return it == fieldIndex_.cend() ? nullptr : fields_[size_t(*it)].get();
}

Field &DataSet::fieldByName(const QString &name) const {
    if (Field *f = findField(name))
        return *f;
    throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
}

QStringList DataSet::fieldNames() const {
    QStringList out;
    out.reserve(int(fields_.size()));
    for (const auto &f : fields_)
        out << f->name();
    return out;
}

void DataSet::addField(const QString &name, FieldType type, int size) {
    // Two result columns of the same name stay apart as NAME, NAME_1, NAME_2...
    QString unique = name;
    // A third column ID finds both ID and ID_1 taken and becomes ID_2. The test folds case, since
    // "Id" and "ID" would share one key in the index.
    for (int n = 1; fieldIndex_.contains(unique.toCaseFolded()); ++n)
        unique = name + u'_' + QString::number(n);
    const int index = int(fields_.size());
    fields_.push_back(std::make_unique<Field>(this, index, unique, type, size));
    fieldIndex_.insert(unique.toCaseFolded(), index);
}

// Does nothing when no row is being edited, so append() can call it without a check. With storage
// rows 0 to 4 and a view of {0, 2}, posting row 5 gives {0, 2, 5} and a cursor of 2. A row the
// filter refuses stays in the store but not in the view, and the cursor doesn't move. No scroll is
// fired.
void DataSet::postEdit() {
    if (editRow_ < 0)
        return;
    const int row = editRow_;
    editRow_ = -1;
    // Rows are added at the end, so the view stays in storage order without a rebuild.
    if (!filterActive() || passesFilter(row)) {
        view_.push_back(row);
        cur_ = int(view_.size()) - 1;
        eof_ = false;
    }
}

// ---- filter

// Understands NAME = value conditions joined by "and": NAME may stand in
// brackets, value may be quoted with '' for a quote inside; "<>" is the negation.
std::vector<DataSet::FilterCondition> DataSet::compileFilter(const QString &text) const {
    std::vector<FilterCondition> out;
    const QString t = text;
    const int n = int(t.size());
    int i = 0;
    // Builds the error without throwing it, so each place that uses it has a visible throw.
    auto fail = [&](const QString &why) -> DbError {
        return DbError(QStringLiteral("%1: invalid filter \"%2\": %3").arg(name_, text, why));
    };
    auto skipBlanks = [&] { while (i < n && t.at(i).isSpace()) ++i; };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        QString fieldName;
        if (t.at(i) == u'[') {
            const int close = t.indexOf(u']', i + 1);
            if (close < 0)
                throw fail(QStringLiteral("missing ]"));
            fieldName = t.mid(i + 1, close - i - 1).trimmed();
            i = close + 1;
        } else {
            const int start = i;
            // A bare name ends at the first character outside letters, digits, "_" and "."; a name
            // with a blank in it needs the brackets.
            while (i < n && (t.at(i).isLetterOrNumber() || t.at(i) == u'_' || t.at(i) == u'.'))
                ++i;
            fieldName = t.mid(start, i - start);
        }
        if (fieldName.isEmpty())
            throw fail(QStringLiteral("field name expected"));
        skipBlanks();
        bool negate = false;
        if (t.mid(i, 2) == u"<>") {
            negate = true;
            i += 2;
        } else if (i < n && t.at(i) == u'=') {
            ++i;
        } else {
            throw fail(QStringLiteral("'=' expected after %1").arg(fieldName));
        }
        skipBlanks();
        QString value;
        if (i < n && t.at(i) == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (t.at(i) == u'\'') {
                    // A doubled quote adds one quote and goes on, a single one ends the value:
                    // 'O''Neil' gives O'Neil.
                    if (i + 1 < n && t.at(i + 1) == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += t.at(i++);
            }
            if (!closed)
                throw fail(QStringLiteral("unterminated text"));
        } else {
            const int start = i;
            // An unquoted value runs to the next blank, so "A=5and" has the value "5and". A value
            // with blanks in it, or an empty one, needs quotes.
            while (i < n && !t.at(i).isSpace())
                ++i;
            value = t.mid(start, i - start);
            if (value.isEmpty())
                throw fail(QStringLiteral("value expected"));
        }
        Field *f = findField(fieldName);
        if (!f)
            throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, fieldName));
        out.push_back({f->index(), negate, value});
        skipBlanks();
        if (i >= n)
            break;
        // "and" must be a whole word: a blank, "[" or the end of the text has to follow, so
        // "android" is refused.
        if (t.mid(i, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0 ||
            (i + 3 < n && !t.at(i + 3).isSpace() && t.at(i + 3) != u'['))
            throw fail(QStringLiteral("'and' expected"));
        i += 3;
    }
    if (out.empty())
        throw fail(QStringLiteral("no condition"));
    return out;
}

// All conditions must hold. Each is tried from the plainest match to the loosest: the text of the
// value, the text its handler shows, then by number or date. A filter can therefore name either
// what is stored or what the report prints.
bool DataSet::passesFilter(int row) const {
    evalRow_ = row;
    // Clears evalRow_ on every way out, the early return and an exception from a get-text handler
    // included. Left set, it would pin every field of the data set to this row.
    struct Reset { int &r; ~Reset() { r = -1; } } reset{evalRow_};
    for (const FilterCondition &c : filterConds_) {
        const Field &f = *fields_[size_t(c.field)];
        bool equal;
        if (f.isNull()) {
            // A null equals only the empty value: NAME = '' keeps nulls, and so does NAME <> 'x',
            // unlike in SQL, where a comparison with null is not true.
            equal = c.value.isEmpty();
        } else if (f.asString() == c.value || (f.hasGetText() && f.displayText() == c.value)) {
            equal = true;
        } else if (isNumeric(f.type())) {
            bool ok = false;
            // Compares by number, with a comma or a point, so "12,50" matches 12.5 although the
            // texts differ. A value that isn't a number equals nothing.
            const double want = QString(c.value).replace(u',', u'.').toDouble(&ok);
            equal = ok && f.value().toDouble() == want;
        } else if (f.type() == FieldType::Date || f.type() == FieldType::DateTime) {
            // A date alone means midnight: '2024-03-05' matches a date-time of 00:00 that day, not
            // one of 10:30.
            const QDateTime want = parseIsoDateTime(c.value);
            equal = want.isValid() && f.asDateTime() == want;
        } else {
            // Takes in the native spelling of the remaining types, so a boolean matches "true" as
            // well as "True". Texts are left out, as asString() has already compared them.
            equal = !isTextual(f.type()) && f.value().toString() == c.value;
        }
        // Rejects on a mismatch for "=" and on a match for "<>": both come down to equal having
        // the same value as negate.
        if (equal == c.negate)
            return false;
    }
    return true;
}

void DataSet::rebuildView() {
    view_.clear();
    if (!active_)
        return;
    view_.reserve(size_t(rows_.rows()));
    const bool filtering = filterActive();
    for (int r = 0; r < rows_.rows(); ++r) {
        // The row being edited joins the view in postEdit(); listed here too, it would appear
        // twice.
        if (r == editRow_)
            continue;
        if (!filtering || passesFilter(r))
            view_.push_back(r);
    }
    // The old position is not kept: after a rebuild the cursor is on the first row, and a caller
    // that needs its place must save recNo() and use moveTo().
    cur_ = view_.empty() ? -1 : 0;
    eof_ = view_.empty();
}

void DataSet::rowsReset() {
    rebuildView();
    if (active_)
        scrolled();
}

void DataSet::setFilterText(const QString &f) {
    if (f == filterText_)
        return;
    // Compiled only when the filter is in force. Otherwise the text is just stored, and a mistake
    // in it shows when setFiltered() or open() compiles it. A blank text leaves the old conditions
    // in place, unused because filterActive() is then false.
    if (active_ && filtered_ && !f.trimmed().isEmpty())
        filterConds_ = compileFilter(f); // throws before anything changes
    filterText_ = f;
    if (active_ && filtered_) {
        rebuildView();
        scrolled();
    }
}

void DataSet::setFiltered(bool on) {
    if (on == filtered_)
        return;
    if (active_ && on && !filterText_.trimmed().isEmpty())
        filterConds_ = compileFilter(filterText_);
    filtered_ = on;
    if (active_) {
        rebuildView();
        scrolled();
    }
}

// ---- controls and details

void DataSet::enableControls() {
    if (controlsDisabled_ == 0)
        return;
    if (--controlsDisabled_ == 0 && detailSyncPending_)
        syncDetails();
}

// Disabled controls hold back the details only; afterScroll still fires. Details are brought up to
// date before it, so a handler reads detail rows that belong to the new master row. An empty view
// still syncs the details but fires no event.
void DataSet::scrolled() {
    if (controlsDisabled_ > 0)
        detailSyncPending_ = true;
    else
        syncDetails();
    if (afterScroll && active_ && !view_.empty())
        afterScroll(*this);
}

void DataSet::syncDetails() {
    detailSyncPending_ = false;
    // Index loop: a detail's events may register or remove details.
    for (size_t i = 0; i < details_.size(); ++i) {
        DataSet *d = details_[i];
        // Closing and opening makes a detail load again for the master's present row, and its own
        // open() scrolls in turn, which carries the change down to its details. A detail that is
        // closed stays closed.
        if (d->active()) {
            d->close();
            d->open();
        }
    }
}

// A null or a detail already registered is ignored, so each one reloads once per scroll and a
// single removeDetail() is enough.
void DataSet::addDetail(DataSet *detail) {
    if (detail && std::find(details_.begin(), details_.end(), detail) == details_.end())
        details_.push_back(detail);
}

void DataSet::removeDetail(DataSet *detail) {
    details_.erase(std::remove(details_.begin(), details_.end(), detail), details_.end());
}

// ---------------------------------------------------------------- MemoryTable

} // namespace pr::db
