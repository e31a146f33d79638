#include "reports/other/printcor_repU.h"

#include "reports/frame.h"
#include "reports/hostcolumns.h"
#include "datamodule/DM_r.h"

void printcor_repU(const QString &queryText, uint32_t withComment) {
    // The kind must be set before Q1 opens: it decides the date display rule and the captions.
    ReportKind = 0;
    TDM_i &dm = pr::reports::dataModule();

    dm.Q1.close();
    dm.Q1.clearSql();
    dm.Q1.addSql(queryText);
    dm.Q1.open();
    pr::reports::requireColumns(dm.Q1, "printcor_repU", "sql", (withComment & 0xff) == 1);

    auto text = [&dm](const char *column) { return dm.Q1.fieldByName(QString::fromLatin1(column)).displayText(); };
    // City before postcode, so a missing column is reported in the order the sheet reads.
    auto line = [&text](const char *city, const char *pcode) {
        const QString c = text(city);
        return c + QLatin1Char(' ') + text(pcode);
    };
    dm.rav_CorRepU.setParam("s1", line("S_City", "S_PCode"));
    dm.rav_CorRepU.setParam("s2", line("R_City", "R_PCode"));
    // Without the comment asked for, the line stays empty: an earlier recipient's
    // comment must never print on another envelope.
    dm.rav_CorRepU.setParam("s3", (withComment & 0xff) == 1 ? text("R_COMENT") : QString());

    dm.rav_CorRepU.execute();
}
