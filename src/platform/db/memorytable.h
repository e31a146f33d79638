#pragma once
#include <QString>
#include <QVariant>
#include <vector>

#include "platform/db/dataset.h"

namespace pr::db {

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

} // namespace pr::db
