#pragma once
// A field: one column of a data set, read on the data set's current row.
// Names match without regard to letter case; a field belongs to one open of
// its data set (see dataset.h).
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace pr::db {

enum class FieldType { Unknown, Integer, Float, Boolean, Text, Memo, Date, DateTime, Time, Blob, Graphic };

QString fieldTypeName(FieldType t);
FieldType fieldTypeFromName(const QString &name); // "integer", "text", ... (inverse of fieldTypeName)
// Field type from a declared column type: DATE, DATETIME/TIMESTAMP, TIME,
// INT*, REAL/FLOAT/DOUBLE/NUMERIC/DECIMAL, MEMO/TEXT/CLOB (memo), CHAR/VARCHAR(n) (text of n),
// BLOB/GRAPHIC/IMAGE; empty declared type: from the value's storage class.
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);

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

} // namespace pr::db
