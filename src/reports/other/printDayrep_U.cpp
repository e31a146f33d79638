#include "reports/other/other.h"

#include "datamodule/DM_r.h"
#include "reports/frame.h"
#include "reports/hostcolumns.h"

void printDayrep_U(const QString &documentsSql, const QString &secondSql, const QString &header1,
                   const QString &header2) {
    ReportKind = 3;
    TDM_i &dm = pr::reports::dataModule();

    dm.Q1.clearSql();
    dm.Q1.close();
    dm.Q1.addSql(documentsSql);
    dm.Q2.clearSql();
    dm.Q2.close();
    dm.Q2.addSql(secondSql);
    // Both are opened before anything is set: an error in either, even in the
    // second one the sheet never shows, stops the print.
    dm.Q1.open();
    dm.Q2.open();
    // A column the sheet reads and the query lacks would print as "(invalid)".
    pr::reports::requireColumns(dm.Q1, "printDayrep_U", "documentsSql");

    dm.rav_dayrepU.setParam("s1", header1);
    dm.rav_dayrepU.setParam("s2", header2);
    dm.rav_dayrepU.execute();
}
