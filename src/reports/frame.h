#pragma once
// The data module instance of the running cycle and the frame every print
// function follows. The boundary creates and destroys the instances; the
// print functions only find them here.
#include <QString>
#include <memory>
#include <optional>

#include "platform/output/options.h"

#include "runtime/runtime.h"

class TDM_i;
class TdllChart;
namespace pr::report::output {
class StatusWindow;
}

extern std::unique_ptr<TDM_i> DM_i;
extern std::unique_ptr<TdllChart> dllChart;

namespace pr::reports {

// The data module of the running cycle; throws when initdll has not run.
TDM_i &dataModule();
// The chart form of the running cycle; throws when initdll has not run.
TdllChart &chartForm();
// Where the print calls go: the kind and its target (the file, the folder,
// the printer's name, "" for the default printer).
struct DestinationChoice {
    pr::report::Destination kind;
    QString target;
};
// The host's choice for every following call; std::nullopt: the environment's
// PRINTARA_DESTINATION again, else the preview.
void setHostDestination(std::optional<DestinationChoice> choice);

// One print export from its start to its end: the output destination taken
// from the host's choice or the environment at this call, and the engine's status window shown for
// the whole call, the host's queries included, so that its Cancel reaches
// them too.
class PrintCall {
public:
    explicit PrintCall(TDM_i &dm);
    ~PrintCall();
    PrintCall(const PrintCall &) = delete;
    PrintCall &operator=(const PrintCall &) = delete;
    TDM_i &dm;

private:
    std::unique_ptr<pr::report::output::StatusWindow> status_;
};

// The frame of every print export: the running data module (throws when
// initdll has not run), held for the call.
[[nodiscard]] PrintCall beginPrint();

} // namespace pr::reports
