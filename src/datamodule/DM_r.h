#pragma once
// TDM_i: the one data module. It owns every query, memory table, data source,
// report data connection, the report engine component and the ten report
// projects. Components are members declared in their creation order, so C++
// constructs them in that order; templates find connections by component name.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "platform/db/datasource.h"
#include "platform/db/memorytable.h"
#include "platform/db/sqlquery.h"
#include "platform/report/connection.h"
#include "platform/report/engine.h"

class TdllChart;

// Database connection component: adopts the host's open handle, never logs in.
struct TDatabase {
    QString name = "rave_DB";
    QString databaseName = "db_rave";
    QString sessionName = "Default";
    bool handleShared = true;
    bool loginPrompt = false;
    QString userName, password;                // configuration; unused while a handle is adopted
    std::unique_ptr<pr::db::Connection> conn;  // the adopted handle
    pr::db::Connection *raw = nullptr;         // what the queries run on
    void adopt(void *hostHandle, const QString &driver);
    void release();                            // lets go without closing the host's handle
};

class TDM_i {
public:
    TDM_i();
    ~TDM_i();

    TDatabase rave_DB;
    pr::db::SqlQuery Q1;
    pr::report::EngineSystem RvS;
    QString RvR = "RPRender"; // printer renderer: addressed by nothing but its display name
    pr::db::SqlQuery Q2;
    pr::db::DataSource DataSource1;
    pr::report::ReportProject rav_CorRepU;
    pr::report::DataSetConnection RvDataSetConnection1;
    pr::report::ReportProject rav_OrvRep;
    pr::report::DataSetConnection RvDataSetConnection2;
    pr::db::DataSource DataSource2; // names rxmd2, created further down
    pr::db::MemoryTable rxmd;
    pr::report::DataSetConnection RvDataSetConnection3;
    pr::db::DataSource DataSource3;
    pr::report::ReportProject rav_IntDocRep;
    pr::report::ReportProject rav_PersRepU;
    pr::report::ReportProject rav_rep2doc;
    pr::report::ReportProject rav_dayrepU;
    pr::report::ReportProject rav_kregkU;
    pr::report::ReportProject rav_pregcartU;
    pr::report::ReportProject rav_regcartU;
    pr::report::ReportProject rav_rdunit;
    pr::db::MemoryTable rxmd2;
    pr::report::DataSetConnection RvDataSetConnection4;
    pr::report::DataSetConnection RvDataSetConnection5;
    pr::db::MemoryTable rxmd3;
    pr::db::MemoryTable rxmd4;
    pr::report::DataSetConnection RvDataSetConnection6;
    pr::report::DataSetConnection RvDataSetConnection7;
    pr::report::DataSetConnection RvDataSetConnection8;
    pr::report::DataSetConnection InvNeededSrc;
    pr::db::MemoryTable rxmd_doc;
    pr::db::MemoryTable rxmd_res;
    pr::report::DataSetConnection doc_ds;
    pr::db::SqlQuery Q3;
    pr::report::DataSetConnection AddCor;

    // Component names in creation order, as the stored module lists them.
    static const QStringList &componentNames();

    pr::report::ReportProject *projectByName(const QString &name);
    pr::report::DataConnection *connectionByName(const QString &name);
    QList<pr::report::ReportProject *> projects();

    // The chart form's statistics tables back connections 7 and 8 once both exist.
    void bindChart(TdllChart *chart);

    // Event handlers of the module
    void Q1AfterOpen(pr::db::DataSet &ds);
    static QString DTText(const pr::db::Field &f, bool displayText);
    void ActiveQ2(pr::db::DataSet &ds);
    void PrintaraTranslate(pr::report::ReportProject &project);

    // Field text rules: get-text handlers the print functions attach to fields
    // of Q1 (Q2 for f_res_c1) after it opens. Each reads the current row of
    // this module's queries and returns the text to print. The processing
    // report's rules live in DM_fieldtexts.cpp, the register's in DM_registertexts.cpp.
    QString s_fromcor(const pr::db::Field &f, bool displayText);
    QString s_reszav(const pr::db::Field &f, bool displayText);
    QString f_doc_stflag(const pr::db::Field &f, bool displayText);
    QString f_doc_dtzav(const pr::db::Field &f, bool displayText);
    QString f_doc_dtclose(const pr::db::Field &f, bool displayText);
    QString f_fromcor(const pr::db::Field &f, bool displayText);
    QString f_res_c1(const pr::db::Field &f, bool displayText);

    // Events of the connection InvNeededSrc: a base filter saved per data set
    // when the connection opens survives the engine's own filtering.
    void InvNeededSrcOpen(pr::report::DataSetConnection &connection);
    // filter: the connection's standard filter in, the filter to apply out.
    void InvNeededSrcSetFilter(pr::report::DataSetConnection &connection, QString &filter);

private:
    pr::report::ReportProject *projects_[10];
    // Base filters of InvNeededSrc, by data set (a data set carries no number to index a table by).
    std::map<const pr::db::DataSet *, QString> savedFilters_;
    TdllChart *chart_ = nullptr; // the chart form's connections doc_cc and res_cc are found by name too
};

// "dd.mm.yyyy" whatever the regional settings; the time of day is dropped.
// A missing (invalid) date gives the empty text, never a made-up date.
QString DateToText(const QDateTime &dt);
