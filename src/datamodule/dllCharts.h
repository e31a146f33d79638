#pragma once
// The chart form: owns the two statistics tables, the two bar charts that draw
// them and the custom report connections that hand each chart to a template
// as one picture. It is never shown.
#include <QString>
#include <functional>

#include "platform/chart/barchart.h"
#include "platform/db/datasource.h"
#include "platform/db/memorytable.h"
#include "platform/report/connection.h"

class TdllChart {
public:
    TdllChart();

    pr::db::MemoryTable rxtDocStat;
    pr::db::MemoryTable rxtResState;
    pr::chart::BarChart doc_chart; // series Series1 over rxtDocStat
    pr::chart::BarChart res_chart; // series BarSeries1 over rxtResState
    pr::db::DataSource DataSource1;
    pr::db::DataSource DataSource2;
    pr::report::CustomConnection doc_cc; // one row: "doc_PieChart", the document chart's picture
    pr::report::CustomConnection res_cc; // one row: "res_PieChart", the resolution chart's picture

    // Counts the document and resolution states of the statistics rows in q1
    // (open, not empty) in one forward pass, closes q1 and writes the six
    // document rows into docTable and the twelve resolution rows into
    // resTable. Each run starts from empty tables.
    void CalcStatistics(pr::db::DataSet &q1, pr::db::MemoryTable &docTable, pr::db::MemoryTable &resTable,
                        const QString &label);
    // Each chart reloads its bars from its table.
    void refreshCharts();

    // Lets the host's window handle its pending messages; called once per
    // counted document (tests count the calls).
    std::function<void()> processMessages;
};
