#include "reports/statistics/register_frame.h"

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/ui/ui.h"
#include "reports/hostcolumns.h"
#include "runtime/runtime.h"

namespace pr::reports {

QString notFoundMessage(const QString &condLine1, const QString &condLine2) {
    return pr::_("Не са открити документи отговарящи на зададените уловия") + QStringLiteral(" \r") +
           pr::quoteForMessage(condLine1) + u'\r' + pr::quoteForMessage(condLine2);
}

bool openStatistics(TDM_i &dm, const char *exportName, const QString &statSql, const QString &condLine1,
                    const QString &condLine2, bool withCharts) {
    dm.Q1.clearSql();
    dm.Q1.close();
    dm.Q1.setSql(statSql);
    dm.Q1.open();
    if (!dm.Q1.isEmpty()) {
        requireColumns(dm.Q1, exportName, "statisticsSql", false, withCharts);
        return true;
    }
    const QString message = notFoundMessage(condLine1, condLine2);
    pr::noteForHost(message);
    pr::ui::showMessage(QStringLiteral("Printara"), message);
    return false;
}

void setHeading(pr::report::ReportProject &project, const QString &statLabel, const QString &versionLabel,
                const QString &titleText, const QString &condLine1, const QString &condLine2) {
    project.setParam("s1", statLabel);
    project.setParam("s2", versionLabel);
    project.setParam("s3", titleText);
    // A null line sets the empty text: the parameter is cleared, not left as before.
    project.setParam("s4", condLine1);
    project.setParam("s5", condLine2);
}

// With no logo path the parameter is not touched.
void setLogo(pr::report::ReportProject &project) {
    if (!ReportLogoPath.isEmpty())
        project.setParam("pMyReportImage", ReportLogoPath);
}

} // namespace pr::reports
