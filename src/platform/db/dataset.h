#pragma once
// Data sets: the rows a report reads. One concrete base holds the field
// definitions and the rows; MemoryTable (memorytable.h) fills them by
// append/post, SqlQuery (sqlquery.h) by running its SQL on open (all rows are
// read on open). The report engine reads any DataSet through a data connection.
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
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/field.h"
#include "platform/db/rowstore.h"

namespace pr::db {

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

} // namespace pr::db
