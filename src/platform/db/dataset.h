#pragma once
// Data sets: the rows a report reads. One concrete base holds the field
// definitions and the rows; MemoryTable fills them by append/post, SqlQuery by
// running its SQL on open (all rows are read on open). The report engine reads
// any DataSet through a data connection.
//
// Design notes
//  1. Fields belong to one open of a data set: closing a SqlQuery discards its
//     fields together with the get-text handlers attached to them. A MemoryTable
//     keeps its fixed field definitions for its whole life.
//  2. Field names match without regard to letter case.
//  3. Display text: a field's get-text handler when one is attached, else the
//     platform default (dates in the regional short date format; a date-time
//     with a time of day other than midnight adds the long time format; a null
//     value is the empty text).
//  4. Scrolling (first/next/moveTo) fires after-scroll; data links of detail
//     data sets follow the master only while the master's controls are enabled.
#include <QByteArray>
#include <QHash>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/rowstore.h"

namespace pr::db {

enum class FieldType { Unknown, Integer, Float, Boolean, Text, Memo, Date, DateTime, Time, Blob, Graphic };

QString fieldTypeName(FieldType t);
FieldType fieldTypeFromName(const QString &name); // "integer", "text", ... (inverse of fieldTypeName)

class DataSet;

class Field {
public:
    Field(DataSet *owner, int index, QString name, FieldType type, int size);

    const QString &name() const { return name_; }
    FieldType type() const { return type_; }
    int size() const { return size_; } // characters for text, 0 where it does not apply
    int index() const { return index_; }
    DataSet *dataSet() const { return owner_; }

    // Native value of the current row; an invalid QVariant when null or when the set has no current row.
    QVariant value() const;
    bool isNull() const;
    // What a report prints: get-text handler when attached, else defaultText().
    QString displayText() const;
    // Text for editing; the handler is asked with displayText == false.
    QString text() const;
    QString defaultText() const;
    QString asString() const;          // text of the value (no handler), "" when null
    qint64 asInteger() const;          // 0 when null
    double asFloat() const;
    QDateTime asDateTime() const;      // invalid when null
    QByteArray asBytes() const;

    // (field, displayText) -> text
    using GetTextHandler = std::function<QString(const Field &, bool)>;
    void setOnGetText(GetTextHandler h) { onGetText_ = std::move(h); }
    bool hasGetText() const { return bool(onGetText_); }

    // Memory tables: set the value of the row being edited (texts cut to size()).
    void setValue(const QVariant &v);

private:
    DataSet *owner_;
    int index_;
    QString name_;
    FieldType type_;
    int size_;
    GetTextHandler onGetText_;
};

class DataSource; // makes one data set the detail of another

class DataSet {
public:
    explicit DataSet(QString name);
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const QString &name() const { return name_; }

    virtual void open();
    virtual void close();
    bool active() const { return active_; }

    // Navigation over the rows that pass the filter.
    void first();
    void next();
    bool eof() const;
    bool isEmpty() const;             // no rows (after filter)
    int recordCount() const;
    int recNo() const;                // 0-based index of the current row, -1 when none
    void moveTo(int recNo);           // bookmark restore; fires after-scroll

    // Fields
    int fieldCount() const { return int(fields_.size()); }
    Field *field(int i) const { return fields_[size_t(i)].get(); }
    Field *findField(const QString &name) const;  // nullptr when absent
    Field &fieldByName(const QString &name) const; // throws DbError naming the field and the data set
    QStringList fieldNames() const;

    // Filter: a text and a switch, kept so a report connection can restore them.
    // Only "FIELD = 'value'" / "FIELD = value" conditions joined by "and" need to be understood.
    void setFilterText(const QString &f);
    const QString &filterText() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // Attached controls: while disabled, detail data sets do not follow this one.
    void disableControls() { ++controlsDisabled_; }
    void enableControls();
    bool controlsDisabled() const { return controlsDisabled_ > 0; }

    // Events
    std::function<void(DataSet &)> afterOpen;
    std::function<void(DataSet &)> afterScroll;

    // The current row's cell (see Field); an invalid QVariant when null or when there is no current row.
    QVariant cell(int field) const;
    // The storage row fields read now, -1 when none.
    int currentStorageRow() const;
    // The storage row of the recNo-th row that passes the filter, -1 when none.
    int storageRowAt(int recNo) const;
    const RowStore &rows() const { return rows_; }

    // Detail links registered by DataSource
    void addDetail(DataSet *detail);
    void removeDetail(DataSet *detail);

protected:
    // Subclass hooks: fill fields_ and rows_ when opening.
    virtual void doOpen() = 0;
    virtual void doClose();
    void addField(const QString &name, FieldType type, int size);
    void clearFields() { fields_.clear(); fieldIndex_.clear(); }
    // rows_ were replaced: rebuild the view and put the cursor on the first row.
    void rowsReset();
    // Ends the edit of the row editRow_: it joins the rows and becomes the current row.
    void postEdit();
    // A master this data set follows is being destroyed.
    virtual void masterDestroyed(DataSet *master) {}
    RowStore rows_;
    std::vector<std::unique_ptr<Field>> fields_;
    int editRow_ = -1; // row being edited by a memory table, -1 none
    friend class Field;

private:
    struct FilterCondition { int field; bool negate; QString value; };
    std::vector<FilterCondition> compileFilter(const QString &text) const;
    bool passesFilter(int row) const;
    bool filterActive() const { return filtered_ && !filterText_.trimmed().isEmpty(); }
    void rebuildView();
    void scrolled();
    void syncDetails();
    QHash<QString, int> fieldIndex_; // case-folded name -> index
    std::vector<FilterCondition> filterConds_;
    mutable int evalRow_ = -1;       // row a filter is evaluated on, -1 none
    bool eof_ = true;
    bool detailSyncPending_ = false;
    QString name_;
    bool active_ = false;
    std::vector<int> view_; // indices into rows_ of rows passing the filter
    int cur_ = -1;          // index into view_
    QString filterText_;
    bool filtered_ = false;
    int controlsDisabled_ = 0;
    std::vector<DataSet *> details_;
};

// Memory table with fixed field definitions; open and empty after creation.
class MemoryTable : public DataSet {
public:
    struct FieldDef { QString name; FieldType type; int size; };
    MemoryTable(QString name, std::vector<FieldDef> defs);
    void emptyTable();
    void append();                               // starts a new row; fields read/write it
    void setField(const QString &name, const QVariant &v); // texts cut to the field size
    void post();                                 // keeps the row
protected:
    void doOpen() override;
    void doClose() override;
private:
    std::vector<FieldDef> defs_;
};

// The open database the queries run on. The SQLite driver adopts the host's
// sqlite3*; a PostgreSQL driver adopts a PGconn* the same way.
//
// The connection is the host's: a print call never writes its database nor
// changes its transaction state, whatever text it is given (the host's own
// report queries included). So every driver runs only a text that is exactly
// one read-only statement (blanks, comments and one ';' may follow), and
// refuses anything else with kNotOneReadOnlyStatement before any of it runs.
// SQLite checks the prepared statement (sqlite3_stmt_readonly, no transaction
// control, attach or pragma); a server driver runs the statement inside a
// read-only transaction of its own (SET TRANSACTION READ ONLY, or a read-only
// savepoint within the host's open transaction) and refuses several statements.
// Within a print call (beginCall ... endCall) a driver may keep that guard
// from one statement to the next; it gives it back before the host's own
// code runs (platform/common/hostturn.h) and when the call ends.
class Connection {
public:
    virtual ~Connection() = default;
    struct Column { QString name; QString declaredType; };
    // Drivers set columns, then fill a result through addRow() only: each cell
    // in its storage form (see SqlQuery). addRow turns it into the field's
    // native value and keeps it in the row store, and stops a result that
    // passes [Database] MaxRows or MaxResultMB with a DbError naming the limit.
    struct Result {
        std::vector<Column> columns;
        void addRow(std::vector<QVariant> &&cells);
        // Field types by column: from the declared type, else from the first
        // stored value (text when there is none).
        FieldType type(size_t column) const;
        RowStore rows;

    private:
        void begin();
        std::vector<FieldType> types_;
        bool begun_ = false;
        qint64 maxRows_ = 0;
        size_t maxBytes_ = 0;
    };
    using Params = std::vector<std::pair<QString, QVariant>>;
    // Runs sql with named parameters (":name") bound by value; throws DbError.
    Result run(const QString &sql, const Params &params) { return runReadOnly(sql, params); }
    // What a driver implements: run() with the read-only guarantee above.
    virtual Result runReadOnly(const QString &sql, const Params &params) = 0;
    // Several runs of one text at once, for a driver whose every statement
    // waits on a server (batches()): the outcomes of sets[0], sets[1]... in
    // order, as run() would give them one after another, each a result or
    // the message it would have thrown. It may stop early (after a failure,
    // or when it cannot batch the text yet): the rest were not run. A
    // cancel is thrown as from run().
    struct Outcome {
        Result result;
        QString error; // empty: result holds the rows
    };
    virtual bool batches() const { return false; }
    virtual std::vector<Outcome> runEach(const QString &sql, const std::vector<Params> &sets);

    // A print call begins: until endCall() a driver may keep what guards the
    // call's statements (a read-only setting, a transaction of its own) from
    // one statement to the next. Outside a call each statement is guarded alone.
    void beginCall() {
        calls_ = nextCallMark();
        callBegins();
    }
    // The print call ends: a driver drops what it kept on the server for the
    // call's statements, so the host's session is left as it came.
    void endCall() {
        calls_ = nextCallMark();
        callEnds();
    }
    // Changes when a call begins or ends, and is never the same for two
    // connections: what was fetched ahead serves one call on one connection.
    quint64 callMark() const { return calls_; }
    // Lets go of the handle without closing it.
    virtual void detach() = 0;
    virtual bool attached() const = 0;

protected:
    virtual void callBegins() {}
    virtual void callEnds() {}

private:
    static quint64 nextCallMark() {
        static std::atomic<quint64> last{0};
        return ++last;
    }
    quint64 calls_ = nextCallMark();
};
std::unique_ptr<Connection> adoptSqlite(void *sqlite3Handle);
// The host's PGconn*: refused with DbError unless it shows as an open, idle
// connection (a pointer that is none at all is checked as far as possible).
std::unique_ptr<Connection> adoptPostgres(void *pgconnHandle);
inline constexpr const char *kNotOneReadOnlyStatement = "the report query must be a single read-only statement";

// ISO-8601 text ("yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss[.zzz]", with 'T' or a zone):
// a zone is converted to local time; invalid for anything else.
QDateTime parseIsoDateTime(const QString &text);
// The zone-less forms of that text as their wall-clock reading, found without
// any time-zone lookup (midnight for a date alone); false for anything else.
bool parseIsoWallClock(QStringView text, QDate *date, QTime *time);

// Field type from a declared column type: DATE, DATETIME/TIMESTAMP, TIME,
// INT*, REAL/FLOAT/DOUBLE/NUMERIC/DECIMAL, MEMO/TEXT/CLOB (memo), CHAR/VARCHAR(n) (text of n),
// BLOB/GRAPHIC/IMAGE; empty declared type: from the value's storage class.
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);

class SqlQuery : public DataSet {
public:
    SqlQuery(QString name, Connection **connection); // the connection pointer may change between cycles
    ~SqlQuery() override;
    // SQL as lines
    void clearSql();
    void addSql(const QString &line);
    void setSql(const QString &text);
    QString sql() const; // lines joined with "\n"
    QStringList &sqlLines() { return sql_; }

    // Named parameters, bound by value. Unknown names are created.
    void setParam(const QString &name, const QVariant &v);
    QVariant param(const QString &name) const;
    QStringList paramNames() const; // as they appear in the SQL, case kept, each once

    // Detail of another data set: parameters take the master's current-row field of the same name.
    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return source_; }

protected:
    void doOpen() override;
    void doClose() override;
    void masterDestroyed(DataSet *master) override;

private:
    bool takeAhead(Connection *conn, const QString &text, Connection::Result &result);
    Connection::Result runAhead(Connection *conn, const QString &text);

    Connection **conn_;
    DataSet *master_ = nullptr; // the data set this query registered with as a detail
    QStringList sql_;
    std::vector<std::pair<QString, QVariant>> params_;
    DataSource *source_ = nullptr;
    // A detail's next runs, fetched with this one (see runAhead).
    struct Ahead {
        QString sql;
        Connection::Params params;
        Connection::Outcome outcome;
    };
    std::deque<Ahead> ahead_;
    Connection *aheadConn_ = nullptr;
    quint64 aheadMark_ = 0; // the call they were fetched in
    unsigned long long aheadTurn_ = 0; // the host's turns before they were fetched
};

class DataSource {
public:
    DataSource(QString name, DataSet *dataSet) : name_(std::move(name)), dataSet_(dataSet) {}
    const QString &name() const { return name_; }
    DataSet *dataSet() const { return dataSet_; }
private:
    QString name_;
    DataSet *dataSet_;
};

} // namespace pr::db
