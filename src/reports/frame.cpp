#include "reports/frame.h"

#include "datamodule/DM_r.h"
#include "datamodule/dllCharts.h"
#include "platform/common/error.h"
#include "platform/output/output.h"

#include <cstring>
#include <utility>

std::unique_ptr<TDM_i> DM_i;
std::unique_ptr<TdllChart> dllChart;

namespace pr::reports {

namespace {

using pr::report::Destination;

// The host's choice by PrintaraSetDestination; none: the environment's.
std::optional<DestinationChoice> g_hostDestination;

// Hosts without a window (the command-line host, batch jobs) may send every
// report to the printer, a file or a folder instead of the preview.
DestinationChoice environmentDestination() {
    const QString d = qEnvironmentVariable("PRINTARA_DESTINATION");
    for (const auto &[prefix, kind] : {std::pair{"file:", Destination::File}, std::pair{"folder:", Destination::Folder},
                                       std::pair{"printer:", Destination::Printer}})
        if (d.startsWith(QLatin1String(prefix)))
            return {kind, d.mid(int(std::strlen(prefix)))};
    if (d == QLatin1String("printer"))
        return {Destination::Printer, QString()};
    if (!d.isEmpty() && d != QLatin1String("preview")) // a misspelt choice is not quietly a preview
        throw pr::QuietError(QStringLiteral("unknown PRINTARA_DESTINATION \"%1\": \"preview\", \"printer\", "
                                            "\"printer:NAME\", \"file:PATH\" or \"folder:PATH\" expected")
                                 .arg(pr::quoteForMessage(d)));
    return {Destination::Preview, QString()};
}

} // namespace

void setHostDestination(std::optional<DestinationChoice> choice) { g_hostDestination = std::move(choice); }

PrintCall::PrintCall(TDM_i &m) : dm(m) {
    // Read per call, so a host can send each report to another place.
    const DestinationChoice d = g_hostDestination ? *g_hostDestination : environmentDestination();
    dm.RvS.defaultDestination = d.kind;
    dm.RvS.outputFile = d.kind == Destination::File ? d.target : QString();
    dm.RvS.outputFolder = d.kind == Destination::Folder ? d.target : QString();
    dm.RvS.printerName = d.kind == Destination::Printer ? d.target : QString();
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
