#pragma once
// What the document register and the persons report share: the statistics
// query that decides whether anything was found, the heading parameters and
// the project's logo.
#include <QString>

class TDM_i;
namespace pr::report {
class ReportProject;
}

namespace pr::reports {

// Runs statSql through Q1; rows found, it checks their columns (the charts' ones when they
// are drawn). False, after the not-found message owned by the host's window,
// when it finds no row.
bool openStatistics(TDM_i &dm, const char *exportName, const QString &statSql, const QString &condLine1,
                    const QString &condLine2, bool withCharts);

// The translated sentence, a blank, then each selection line after a carriage
// return (a line not given reads as empty).
QString notFoundMessage(const QString &condLine1, const QString &condLine2);

// "s1" to "s5". A selection line not given clears its parameter, so the
// selection of an earlier call never prints under this one.
void setHeading(pr::report::ReportProject &project, const QString &statLabel, const QString &versionLabel,
                const QString &titleText, const QString &condLine1, const QString &condLine2);

// "pMyReportImage" when a logo was found at load.
void setLogo(pr::report::ReportProject &project);

} // namespace pr::reports
