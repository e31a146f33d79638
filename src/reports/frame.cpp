#include "reports/frame.h"

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "platform/common/error.h"
#include "platform/output/output.h"

std::unique_ptr<TDM_i> DM_i;
std::unique_ptr<TdllChart> dllChart;

namespace pr::reports {

static pr::report::Destination configuredDestination(QString *file) {
    // Hosts without a window (the command-line host, batch jobs) may send every
    // report to the printer or a file instead of the preview.
    QString d = qEnvironmentVariable("PRINTARA_DESTINATION");
    if (d.startsWith(QLatin1String("file:"))) {
        *file = d.mid(5);
        return pr::report::Destination::File;
    }
    if (d == QLatin1String("printer"))
        return pr::report::Destination::Printer;
    if (!d.isEmpty() && d != QLatin1String("preview")) // a misspelt choice is not quietly a preview
        throw pr::QuietError(QStringLiteral("unknown PRINTARA_DESTINATION \"%1\": \"preview\", \"printer\" or \"file:PATH\" expected")
                                 .arg(pr::quoteForMessage(d)));
    return pr::report::Destination::Preview;
}

PrintCall::PrintCall(TDM_i &m) : dm(m) {
    // Read per call, so a host can send each report to another place.
    QString file;
    dm.RvS.defaultDestination = configuredDestination(&file);
    dm.RvS.outputFile = file;
    status_ = std::make_unique<pr::report::output::StatusWindow>(dm.RvS);
    if (dm.rave_DB.raw)
        dm.rave_DB.raw->beginCall();
}

PrintCall::~PrintCall() {
    // A destructor must not throw (it may run while a cancel unwinds); what the
    // driver could not tidy it tidies on the next call or on detach.
    try {
        if (dm.rave_DB.raw)
            dm.rave_DB.raw->endCall();
    } catch (...) {
    }
}

PrintCall beginPrint() {
    return PrintCall(dataModule());
}

TDM_i &dataModule() {
    if (!DM_i)
        throw pr::Error(QStringLiteral("the library was not started: call initdll first"));
    return *DM_i;
}

TdllChart &chartForm() {
    if (!dllChart)
        throw pr::Error(QStringLiteral("the library was not started: call initdll first"));
    return *dllChart;
}

} // namespace pr::reports
