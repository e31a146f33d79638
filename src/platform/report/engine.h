#pragma once
// The report engine system component and report projects.
//
// A ReportProject holds one template (loaded on open, released on close),
// its parameters (names without regard to case; a value stays until set
// again; survives template loading and closing) and runs it: layout into a
// Document, then output to the engine's destination.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>
#include "platform/report/connection.h"
#include "platform/report/layout.h"
#include "platform/display/document.h"
#include "platform/output/options.h"


namespace pr::report {

class Template;   // parsed template (template.h)
class DataView;

class ReportProject {
public:
    ReportProject(QString name, EngineSystem *engine, QString templateName);
    ~ReportProject();
    const QString &name() const { return name_; }
    const QString &templateName() const { return templateName_; } // e.g. "cor_repU"
    EngineSystem *engine() const { return engine_; }

    // How data views find their connections (the data module's components by name).
    std::function<DataConnection *(const QString &)> findConnection;
    // Fired when a closed project opens, before its template is loaded.
    std::function<void(ReportProject &)> onBeforeOpen;

    void open();       // loads the template (built-in or, with the override setting, ravefiles/<name>.tpl)
    void close();      // releases the template
    bool isOpen() const { return open_; }
    // Opens if needed, lays out and sends to the engine's default destination.
    void execute();
    // Lays out only (tests, benchmarks); opens if needed.
    std::unique_ptr<Document> layout();

    void setParam(const QString &name, const QString &value);
    QString param(const QString &name) const; // "" when never set
    bool hasParam(const QString &name) const;

    // Components of the loaded template (nullptr when not open or absent).
    DataView *findDataView(const QString &name) const;
    bool hasComponent(const QString &name) const;
    // Detaches the data view of a data band of the loaded template until it
    // closes: the band prints nothing of its group. False (and nothing
    // changed) when the project is not open or has no such page or data band.
    bool detachDataView(const QString &page, const QString &band);

    // Tests and tools: template text to load instead of the built-in one.
    void setTemplateSource(const QString &text, const QString &origin);

private:
    // Lays out with a progress callback per generated sheet (false cancels:
    // nullptr); for the printer, within its unprintable margins where the page asks.
    std::unique_ptr<Document> runLayout(std::function<bool(const LayoutInput::Progress &)> progress, bool forPrinter);

    QString name_;
    EngineSystem *engine_;
    QString templateName_;
    bool open_ = false;
    QHash<QString, QString> params_; // key: lower-case name
    std::unique_ptr<Template> tpl_;
    QString overrideText_, overrideOrigin_;
};

} // namespace pr::report
