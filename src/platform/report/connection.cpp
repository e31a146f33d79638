#include "platform/report/connection.h"
#include "platform/db/memorytable.h"
#include "platform/common/error.h"

namespace pr::report {

// ---------------------------------------------------------------- DataSetConnection

void DataSetConnection::beginRead() {
    if (!ds_) throw EngineError(QStringLiteral("Data connection \"%1\" has no data set").arg(name()));
    wasActive_ = ds_->active();
    if (wasActive_) {
        savedRec_ = ds_->recNo();
        savedFilter_ = ds_->filterText();
        savedFiltered_ = ds_->filtered();
    } else {
        // A failed open is reported again with the names of the connection and the set. Controls
        // are not yet disabled here, so there is nothing to undo.
        try {
            ds_->open();
        } catch (const Error &e) {
            throw EngineError(QStringLiteral("Data connection \"%1\" cannot open its data set \"%2\": %3")
                                  .arg(name(), ds_->name(), e.message()));
        }
        // A return without an exception is not taken as success: the set must also say it is
        // active.
        if (!ds_->active())
            throw EngineError(QStringLiteral("Data connection \"%1\" cannot open its data set \"%2\"").arg(name(), ds_->name()));
    }
    // Detail data sets stand still while the report moves this one.
    ds_->disableControls();
    // Set before the handlers run: endRead does nothing while this is false, and the catch below
    // needs it to enable the controls again.
    reading_ = true;
    try {
        if (onOpen) onOpen(*this);
        if (onSetFilter) {
            // The report asks for no conditions of its own; the handler may add some.
            QString filter;
            onSetFilter(*this, filter);
            // The handler's text replaces the filter the set had, and an empty text switches
            // filtering off. Without a handler the set's own filter stays in force.
            ds_->setFilterText(filter);
            ds_->setFiltered(!filter.isEmpty());
        }
        ds_->first();
    } catch (...) {
        // The report never began reading: give the data set back as it was.
        endRead();
        throw;
    }
}

void DataSetConnection::endRead() {
    if (!reading_ || !ds_) return;
    // Cleared first, so a second call returns at once and does not enable the controls twice.
    reading_ = false;
    if (wasActive_) {
        // Give the data set back as the report found it.
        if (ds_->filterText() != savedFilter_) ds_->setFilterText(savedFilter_);
        if (ds_->filtered() != savedFiltered_) ds_->setFiltered(savedFiltered_);
        // The row goes back after the filter, because its number was taken under the old one. A
        // negative number, or one past the rows now there, is skipped.
        if (ds_->active() && savedRec_ >= 0 && savedRec_ < ds_->recordCount()) ds_->moveTo(savedRec_);
        ds_->enableControls();
    } else {
        ds_->enableControls();
        ds_->close();
    }
}

void DataSetConnection::first() {
    if (ds_ && ds_->active()) ds_->first();
}

void DataSetConnection::next() {
    if (ds_ && ds_->active()) ds_->next();
}

// A missing or closed set counts as ended, so a loop that runs until eof stops at once.
bool DataSetConnection::eof() const { return !ds_ || !ds_->active() || ds_->eof(); }

std::vector<DataConnection::FieldInfo> DataSetConnection::fields() const {
    std::vector<FieldInfo> out;
    if (!ds_) return out;
    for (int i = 0; i < ds_->fieldCount(); ++i) {
        const db::Field *f = ds_->field(i);
        out.push_back({f->name(), f->type(), f->size()});
    }
    return out;
}

bool DataSetConnection::hasField(const QString &n) const { return ds_ && ds_->findField(n); }

// Remembers the index, not the field pointer, for each spelling asked for. Callers must have
// checked ds_ first.
const db::Field *DataSetConnection::fieldFor(const QString &n) const {
    for (Lookup &l : lookups_) {
        if (l.name != n) continue;
        // The index is trusted only while the field there still bears the name; otherwise the name
        // is looked up anew and the entry corrected.
        if (l.index >= 0 && l.index < ds_->fieldCount() && ds_->field(l.index)->name().compare(n, Qt::CaseInsensitive) == 0)
            return ds_->field(l.index);
        const db::Field *f = ds_->findField(n);
        l.index = f ? f->index() : -1;
        return f;
    }
    const db::Field *f = ds_->findField(n);
    lookups_.push_back({n, f ? f->index() : -1});
    return f;
}

QString DataSetConnection::text(const QString &n) const {
    if (!ds_ || !ds_->active() || ds_->eof()) return {};
    const db::Field *f = fieldFor(n);
    return f ? f->displayText() : QString();
}

QVariant DataSetConnection::value(const QString &n) const {
    if (!ds_ || !ds_->active() || ds_->eof()) return {};
    const db::Field *f = fieldFor(n);
    return f ? f->value() : QVariant();
}

// With no data set the cast yields null, so the answer is false.
bool DataSetConnection::stableRows() const { return dynamic_cast<const db::MemoryTable *>(ds_) != nullptr; }

int DataSetConnection::rowCount() const { return ds_ && ds_->active() ? ds_->recordCount() : -1; }

int DataSetConnection::position() const { return ds_ && ds_->active() && !ds_->eof() ? ds_->recNo() : -1; }

void DataSetConnection::seek(int row) {
    if (ds_ && ds_->active()) ds_->moveTo(row);
}

// ---------------------------------------------------------------- CustomConnection

void CustomConnection::beginRead() {
    rows_.reset(int(columns_.size()));
    // Without a handler the store stays empty and eof is true from the start.
    if (onGetRows)
        for (std::vector<QVariant> &row : onGetRows())
            rows_.appendRow(std::move(row));
    cur_ = 0;
}

void CustomConnection::endRead() {
    rows_.clear();
    cur_ = 0;
}

// With repeated column names the first one answers.
int CustomConnection::col(const QString &n) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(n, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool CustomConnection::hasField(const QString &n) const { return col(n) >= 0; }

QVariant CustomConnection::value(const QString &n) const {
    const int c = col(n);
    // seek takes a row unchecked and eof tests only the upper end, hence the test for a negative
    // row.
    if (c < 0 || cur_ < 0 || eof()) return {};
    return rows_.value(cur_, c);
}

QString CustomConnection::text(const QString &n) const {
    const QVariant v = value(n);
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<QByteArray>()) return {}; // pictures have no text
    return v.toString();
}

} // namespace pr::report
