#include "reports/other/printcor_repU.h"

#include "boundary/lifecycle.h"
#include "datamodule/DM_r.h"

void printcor_repU(const QString &queryText, uint32_t withComment) {
    // The kind must be set before Q1 opens: it decides the date display rule and the captions.
    ReportKind = 0;
    TDM_i &dm = pr::boundary::dataModule();

    dm.Q1.close();
    dm.Q1.clearSql();
    dm.Q1.addSql(queryText);
    dm.Q1.open();

    auto text = [&dm](const char *column) { return dm.Q1.fieldByName(QString::fromLatin1(column)).displayText(); };
    dm.rav_CorRepU.setParam("s1", text("S_City") + " " + text("S_PCode"));
    dm.rav_CorRepU.setParam("s2", text("R_City") + " " + text("R_PCode"));
    // Without the comment asked for, the line stays empty: an earlier recipient's
    // comment must never print on another envelope.
    dm.rav_CorRepU.setParam("s3", (withComment & 0xff) == 1 ? text("R_COMENT") : QString());

    dm.rav_CorRepU.execute();
}
