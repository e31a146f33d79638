#pragma once
// A data set filled by running its SQL on the report's connection when it
// opens; a detail of another data set runs it again for each master row.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace pr::db {

class DataSource;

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
        size_t index; // in runs_
    };
    std::deque<Ahead> ahead_;
    std::unique_ptr<Connection::Runs> runs_;
    Connection *aheadConn_ = nullptr;
    quint64 aheadMark_ = 0; // the call they were fetched in
    unsigned long long aheadTurn_ = 0; // the host's turns before they were fetched
    int aheadDepth_ = 0; // runs fetched ahead with the last batch; 0: the next one starts small
};

} // namespace pr::db
