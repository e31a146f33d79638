#pragma once
// The options of the engine system component: where reports go, the texts of
// its windows, preview and printer settings. The outputs read them; the engine
// holds one and the translator replaces its texts.
#include <QString>
#include <QtGlobal>
#include <vector>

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
        QString thumbnails = QT_TR_NOOP("Page thumbnails");
        // Every text, for the translator.
        std::vector<QString *> all() {
            return {&firstPage, &previousPage, &nextPage, &lastPage, &pageOf, &fitWidth, &fitPage,
                    &zoomIn, &zoomOut, &find, &findNext, &findPrevious, &matchOf, &notFound,
                    &print, &savePdf, &pdfFiles, &notSaved, &notPrinted, &close, &thumbnails};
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

} // namespace pr::report
