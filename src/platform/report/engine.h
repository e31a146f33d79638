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
#include "platform/report/document.h"

class QWidget;

namespace pr::report {

enum class Destination { Preview, Printer, File, Folder };

// Settings of the engine system component (RvS). Texts are settable so a
// translator can replace them; QT_TR_NOOP marks them for the message template.
struct EngineSystem {
    Destination defaultDestination = Destination::Preview;
    QString titleSetup = QT_TR_NOOP("Output Options");
    QString titleStatus = QT_TR_NOOP("Report Status");
    QString titlePreview = QT_TR_NOOP("Report Preview");
    QString statusFormat = QT_TR_NOOP("Generating page %p");
    QString statusPrintFormat = QT_TR_NOOP("Printing page %p");
    QString printJobTitle = QT_TR_NOOP("ReportPrinter Report");
    QString statusWriteFormat = QT_TR_NOOP("Writing page %p");
    // Stands for %p in a status line once the page count is known.
    QString statusPageOfCount = QT_TR_NOOP("%1 of %2");
    // The preview window's own texts.
    struct PreviewTexts {
        QString firstPage = QT_TR_NOOP("First page");
        QString previousPage = QT_TR_NOOP("Previous page");
        QString nextPage = QT_TR_NOOP("Next page");
        QString lastPage = QT_TR_NOOP("Last page");
        QString pageOf = QT_TR_NOOP("of %1");
        QString fitWidth = QT_TR_NOOP("Fit width");
        QString fitPage = QT_TR_NOOP("Fit page");
        QString zoomIn = QT_TR_NOOP("Zoom in");
        QString zoomOut = QT_TR_NOOP("Zoom out");
        QString find = QT_TR_NOOP("Find in the report");
        QString findNext = QT_TR_NOOP("Next match");
        QString findPrevious = QT_TR_NOOP("Previous match");
        QString matchOf = QT_TR_NOOP("%1 of %2");
        QString notFound = QT_TR_NOOP("Not found");
        QString print = QT_TR_NOOP("Print...");
        QString savePdf = QT_TR_NOOP("Save as PDF...");
        QString pdfFiles = QT_TR_NOOP("PDF files (*.pdf)");
        QString notSaved = QT_TR_NOOP("The PDF file was not saved");
        QString notPrinted = QT_TR_NOOP("The report was not printed");
        QString close = QT_TR_NOOP("Close");
        // Every text, for the translator.
        std::vector<QString *> all() {
            return {&firstPage, &previousPage, &nextPage, &lastPage, &pageOf, &fitWidth, &fitPage,
                    &zoomIn, &zoomOut, &find, &findNext, &findPrevious, &matchOf, &notFound,
                    &print, &savePdf, &pdfFiles, &notSaved, &notPrinted, &close};
        }
    } preview;
    bool showStatus = true;
    bool allowPrintFromPreview = true;
    bool previewModal = true;
    bool previewMaximized = true;
    double previewZoomPercent = 110;
    double printerScaleX = 100, printerScaleY = 100, unitsFactor = 1;
    QString outputFile;              // destination File: the PDF file to write
    QString outputFolder;            // destination Folder: a new PDF file in it for each report
    QString printerName;             // destination Printer: "" for the default printer
    QWidget *owner = nullptr;        // parent of every window the engine opens
    bool translated = false;         // the translator marks it once per data module
};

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
    std::unique_ptr<Document> runLayout(std::function<bool(int)> progress, bool forPrinter);

    QString name_;
    EngineSystem *engine_;
    QString templateName_;
    bool open_ = false;
    QHash<QString, QString> params_; // key: lower-case name
    std::unique_ptr<Template> tpl_;
    QString overrideText_, overrideOrigin_;
};

} // namespace pr::report
