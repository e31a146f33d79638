#pragma once
// Long hand-made documents and the preview opened through the engine's own path.
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <functional>
#include "../common/preview_look.h"
#include "platform/output/output.h"
#include "platform/output/windowmodule.h"
#include "platform/windows/previewwindow.h"
#include "render_helpers.h"

namespace ptest {

using namespace pr::report;
namespace out = pr::report::output;

// `pages` A4 sheets: a heading, "Документ <n>" and "Страница <n>", a box.
inline Document longDocument(int pages) {
    Document doc;
    doc.pageWidthMm = 210, doc.pageHeightMm = 297, doc.paperCode = 9;
    doc.title = "rep2_doc";
    for (int i = 1; i <= pages; ++i) {
        Page p;
        p.prims.push_back(testutil::text(doc, QString::fromUtf8("Регистър на документите"), 20, 15, 170, Align::Center,
                                         {"Arial", 14, true}));
        p.prims.push_back(testutil::text(doc, QString::fromUtf8("Документ %1").arg(i), 20, 40, 80));
        p.prims.push_back(testutil::shape(PrimKind::Rect, 18, 38, 174, 12));
        p.prims.push_back(testutil::text(doc, QString::fromUtf8("Страница %1").arg(i), 20, 280, 170, Align::Right));
        doc.pages.push_back(std::move(p));
    }
    return doc;
}

// Shows the preview as a report shows it and runs `look` inside its modal loop.
struct OnScreen : PreviewLook {
    explicit OnScreen(std::function<void(out::PreviewWindow &)> look)
        : PreviewLook([look](QDialog *dlg) {
              auto *win = dynamic_cast<out::PreviewWindow *>(dlg);
              if (win)
                  look(*win);
              if (dlg->isVisible())
                  dlg->reject();
          }) {}
};

// The text of a PDF file as pdftotext reads it ("" when it cannot).
inline QString pdfText(const QString &path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace ptest
