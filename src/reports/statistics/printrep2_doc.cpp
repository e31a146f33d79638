#include "reports/statistics/registers.h"

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "platform/report/template.h"
#include "reports/frame.h"
#include "reports/hostcolumns.h"
#include "reports/statistics/register_frame.h"

using namespace std::placeholders;

void printrep2_doc(const QString &statSql, const QString &docSql, const QString &resSql, const QString &condLine1,
                   const QString &condLine2, const QString &titleText, const QString &versionLabel,
                   const QString &statLabel, uint32_t, uint32_t noResolutions, uint32_t noCharts) {
    ReportKind = 8;
    TDM_i &dm = pr::reports::dataModule();
    TdllChart &chart = pr::reports::chartForm();
    // 8-bit Booleans: any non-zero low byte is set.
    const bool withoutResolutions = (noResolutions & 0xff) != 0;
    const bool withoutCharts = (noCharts & 0xff) != 0;

    if (!pr::reports::openStatistics(dm, "printrep2_doc", statSql, condLine1, condLine2, !withoutCharts))
        return;
    if (!withoutCharts)
        chart.CalcStatistics(dm.Q1, chart.rxtDocStat, chart.rxtResState, statLabel);

    pr::report::ReportProject &project = dm.rav_rep2doc;
    project.setParam("nograf", withoutCharts ? QStringLiteral("-1") : QStringLiteral("0"));
    pr::reports::setHeading(project, statLabel, versionLabel, titleText, condLine1, condLine2);

    dm.Q1.clearSql();
    dm.Q1.close();
    dm.Q1.setSql(docSql);
    dm.Q1.open();
    pr::reports::requireColumns(dm.Q1, "printrep2_doc", "documentsSql");
    dm.Q2.clearSql();
    dm.Q2.close();

    project.open();
    // The run's links and the opened project are undone on every way out, so
    // a failed report never leaves Q2 following Q1 into a later report.
    struct Undo {
        TDM_i &dm;
        pr::report::ReportProject &p;
        ~Undo() {
            p.close();
            dm.Q2.setDataSource(nullptr);
            dm.Q1.afterScroll = nullptr;
        }
    } undo{dm, project};

    if (withoutResolutions) {
        project.detachDataView("Page1", "DataBand4");
    } else {
        dm.Q2.setSql(resSql);
        dm.Q2.setDataSource(&dm.DataSource1);
        dm.Q1.afterScroll = [&dm](pr::db::DataSet &ds) { dm.ActiveQ2(ds); };
        // Columns the stored view does not list (resDest) become printable:
        // the field list is read from the query opened on the first document.
        if (pr::report::DataView *v = project.findDataView("res_qr")) {
            dm.Q2.open();
            pr::reports::requireColumns(dm.Q2, "printrep2_doc", "resolutionsSql");
            v->refreshFields();
        }
    }
    // Stale or empty charts never print under a register that asked for none.
    if (withoutCharts) {
        project.detachDataView("Page1", "DataBand1");
        project.detachDataView("Page1", "DataBand2");
    }

    dm.Q1.fieldByName("DOC_STFLAG").setOnGetText(std::bind(&TDM_i::f_doc_stflag, &dm, _1, _2));
    dm.Q1.fieldByName("DOC_DTZAV").setOnGetText(std::bind(&TDM_i::f_doc_dtzav, &dm, _1, _2));
    dm.Q1.fieldByName("DOC_DTCLOSE").setOnGetText(std::bind(&TDM_i::f_doc_dtclose, &dm, _1, _2));
    dm.Q1.fieldByName("FROMCOR").setOnGetText(std::bind(&TDM_i::f_fromcor, &dm, _1, _2));

    chart.refreshCharts();
    pr::reports::setLogo(project);
    project.execute();
}
