#pragma once
// Report data connections: what a template's data view reads, found by the
// connection's component name.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>
#include "platform/db/dataset.h"

namespace pr::report {

class DataConnection {
public:
    explicit DataConnection(QString name) : name_(std::move(name)) {}
    virtual ~DataConnection() = default;
    const QString &name() const { return name_; }

    // A report begins and ends reading. Throws EngineError naming the connection
    // when the data behind it cannot be opened.
    virtual void beginRead() = 0;
    virtual void endRead() = 0;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    // Live field list (for data-view refresh).
    struct FieldInfo { QString name; db::FieldType type; int size; };
    virtual std::vector<FieldInfo> fields() const = 0;
    // Current row, field found without regard to case; hasField false when absent.
    virtual bool hasField(const QString &name) const = 0;
    virtual QString text(const QString &name) const = 0;  // display text ("" for null)
    virtual QVariant value(const QString &name) const = 0; // native value (invalid for null)

    // Random access for detail bands: a report looks a master's detail rows
    // up by key instead of reading the whole detail set once per master row.
    // Only where the rows cannot change while a report reads them.
    virtual bool stableRows() const { return false; }
    virtual int position() const { return -1; } // current row, 0-based
    virtual void seek(int row) { (void)row; }

    // How many rows a report reading it will go through; -1 when not known.
    virtual int rowCount() const { return -1; }
    // Its rows are the registry's documents (one card, one register entry
    // each): the status window counts them as documents, not as rows.
    bool documentRows = false;

private:
    QString name_;
};

// Over a data set, with the engine's defaults: controls disabled while the report
// reads; a closed data set is opened on its first row and closed at the end; an
// open one gets its current row, filter text and filter switch back at the end.
class DataSetConnection : public DataConnection {
public:
    DataSetConnection(QString name, db::DataSet *ds) : DataConnection(std::move(name)), ds_(ds) {}
    db::DataSet *dataSet() const { return ds_; }
    void setDataSet(db::DataSet *ds) { ds_ = ds; }

    // Events of the connection (the data module installs some)
    std::function<void(DataSetConnection &)> onOpen;                 // when the report begins reading
    std::function<void(DataSetConnection &, QString &filter)> onSetFilter; // before reading; may set a filter

    void beginRead() override;
    void endRead() override;
    void first() override;
    void next() override;
    bool eof() const override;
    std::vector<FieldInfo> fields() const override;
    bool hasField(const QString &name) const override;
    QString text(const QString &name) const override;
    QVariant value(const QString &name) const override;
    // A memory table is filled before the report; a query may be re-read
    // while the report moves another data set (a detail link, an after-scroll).
    bool stableRows() const override;
    int position() const override;
    void seek(int row) override;
    int rowCount() const override;

private:
    const db::Field *fieldFor(const QString &name) const;

    db::DataSet *ds_;
    // Field lookups of the names a template asks for, by index; checked on
    // every use, since a query makes new fields each time it opens.
    struct Lookup { QString name; int index; };
    mutable std::vector<Lookup> lookups_;
    bool wasActive_ = false;
    int savedRec_ = -1;
    QString savedFilter_;
    bool savedFiltered_ = false;
    bool reading_ = false;
};

// A connection whose rows the owner supplies: a column list and, per run, the rows.
class CustomConnection : public DataConnection {
public:
    CustomConnection(QString name, std::vector<FieldInfo> columns) : DataConnection(std::move(name)), columns_(std::move(columns)) {}
    // Called by beginRead: fills the rows of this run (one vector of values per row, in column order).
    std::function<std::vector<std::vector<QVariant>>()> onGetRows;

    void beginRead() override;
    void endRead() override;
    void first() override { cur_ = 0; }
    void next() override { ++cur_; }
    bool eof() const override { return cur_ >= rows_.rows(); }
    bool stableRows() const override { return true; }
    int position() const override { return cur_; }
    void seek(int row) override { cur_ = row; }
    int rowCount() const override { return rows_.rows(); }
    std::vector<FieldInfo> fields() const override { return columns_; }
    bool hasField(const QString &name) const override;
    QString text(const QString &name) const override;
    QVariant value(const QString &name) const override;

private:
    int col(const QString &name) const;
    std::vector<FieldInfo> columns_;
    db::RowStore rows_;
    int cur_ = 0;
};

} // namespace pr::report
