#include "reports/other/other.h"

#include "datamodule/DM_r.h"
#include "reports/frame.h"
#include "reports/hostcolumns.h"

void printIntDocRep(const QString &sql, const QString &header1, const QString &header2) {
    ReportKind = 2;
    TDM_i &dm = pr::reports::dataModule();

    dm.Q2.clearSql();
    dm.Q2.close();
    dm.Q2.addSql(sql); // the host's text, run as written
    dm.Q2.open();      // a failing query stops here, before any parameter is set
    pr::reports::requireColumns(dm.Q2, "printIntDocRep", "sql");

    dm.rav_IntDocRep.setParam("s1", header1);
    dm.rav_IntDocRep.setParam("s2", header2);
    dm.rav_IntDocRep.execute();
}
