#pragma once
// The caption translator: run when a report project opens, it puts the
// translated captions of the current report kind into that kind's project,
// reloads the statistics titles and translates the engine's own texts.
#include <QString>
#include <cstdint>
#include <functional>

#include "i18n/setlang.h"
#include "i18n/titles.h"

namespace pr::report {
class ReportProject;
struct EngineSystem;
} // namespace pr::report

// Never instantiated: it holds no data, only the class-level operations the
// data module's before-open handler calls.
class TPrintaratrans {
public:
    TPrintaratrans() = delete; // class-level operations only

    // findProject gives the data module's project component by name (nullptr
    // when it has none); rvs is the data module's engine component.
    static void TranslateCaptions(uint8_t reportKind,
                                  const std::function<pr::report::ReportProject *(const QString &componentName)> &findProject,
                                  pr::report::EngineSystem &rvs);
    static void LoadResolutionTitles();
    static void LoadDocumentTitles();

    // The project component of a report kind ("" outside 0..9).
    static QString projectName(uint8_t reportKind);
};
