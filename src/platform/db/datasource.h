#pragma once
// Makes one data set the detail of another (SqlQuery::setDataSource).
#include <QString>

namespace pr::db {

class DataSet;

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
