#include "reports/statistics/registers.h"

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "reports/frame.h"
#include "reports/statistics/register_frame.h"

void printpers_repU(const QString &statSql, const QString &condLine1, const QString &condLine2,
                    const QString &titleText, const QString &versionLabel, const QString &statLabel, uint32_t) {
    ReportKind = 7;
    TDM_i &dm = pr::reports::dataModule();
    TdllChart &chart = pr::reports::chartForm();

    if (!pr::reports::openStatistics(dm, "printpers_repU", statSql, condLine1, condLine2, true))
        return;
    chart.CalcStatistics(dm.Q1, chart.rxtDocStat, chart.rxtResState, statLabel);
    chart.refreshCharts();

    pr::report::ReportProject &project = dm.rav_PersRepU;
    pr::reports::setHeading(project, statLabel, versionLabel, titleText, condLine1, condLine2);
    project.open();
    struct Closer {
        pr::report::ReportProject &p;
        ~Closer() { p.close(); }
    } closer{project};
    pr::reports::setLogo(project);
    project.execute();
}
