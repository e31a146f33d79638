// The memory table: fixed field definitions, rows added by append/post.
#include "platform/db/memorytable.h"

#include "platform/common/error.h"

namespace pr::db {

MemoryTable::MemoryTable(QString name, std::vector<FieldDef> defs) : DataSet(std::move(name)), defs_(std::move(defs)) {
    for (const FieldDef &d : defs_)
        addField(d.name, d.type, d.size);
    rows_.reset(int(defs_.size()));
    open();
}

void MemoryTable::doOpen() {
    // The field definitions are fixed and live as long as the table.
}

void MemoryTable::doClose() {
    // Closing keeps the definitions and the rows; only emptyTable() discards rows.
}

void MemoryTable::emptyTable() {
    editRow_ = -1;
    rows_.clear();
    rowsReset();
}

void MemoryTable::append() {
    if (!active())
        throw DbError(QStringLiteral("%1: cannot perform this operation on a closed data set").arg(name()));
    postEdit(); // a row still being edited is kept, as the original table did
    rows_.appendRow();
    editRow_ = rows_.rows() - 1;
}

void MemoryTable::setField(const QString &name, const QVariant &v) {
    fieldByName(name).setValue(v);
}

void MemoryTable::post() {
    if (editRow_ < 0)
        throw DbError(QStringLiteral("%1: data set not in insert mode").arg(name()));
    postEdit();
}

} // namespace pr::db
