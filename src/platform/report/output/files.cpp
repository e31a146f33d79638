// File outputs: PDF (the whole document) and PNG (one page).
#include "platform/common/error.h"
#include "platform/report/output/output.h"
#include "platform/report/output/page_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace pr::report::output {

QPageSize standardPaper(int paperCode) {
    switch (paperCode) {
    case 1: return QPageSize(QPageSize::Letter);
    case 5: return QPageSize(QPageSize::Legal);
    case 8: return QPageSize(QPageSize::A3);
    case 9: return QPageSize(QPageSize::A4);
    case 11: return QPageSize(QPageSize::A5);
    case 13: return QPageSize(QPageSize::B5);
    default: return QPageSize();
    }
}

QPageLayout sheetLayout(const Document &doc) {
    const double w = doc.pageWidthMm, h = doc.pageHeightMm;
    QPageSize size = doc.paperCode == -1 ? QPageSize(QPageSize::Letter) : standardPaper(doc.paperCode);
    const QSizeF named = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF();
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    if (size.isValid() && ((near(named.width(), w) && near(named.height(), h)) ||
                           (near(named.width(), h) && near(named.height(), w)))) {
        // A named paper is always portrait; a wider sheet is that paper turned.
        return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    }
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Millimeter, QStringLiteral("Custom"), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, const QString &reason) {
    throw EngineError(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(path), reason));
}

// Puts the finished file under its name in one step, replacing an older one.
void commit(const QString &part, const QString &path) {
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        fail(QStringLiteral("Cannot write the file"), path, reason);
    }
}

} // namespace

void writePdf(const Document &doc, const QString &path, bool pdfA) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot create the file"), path, file.errorString());
    try {
        constexpr int dpi = 1200;
        QPdfWriter writer(&file);
        writer.setResolution(dpi);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Printara"));
        if (pdfA)
            writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setPageLayout(sheetLayout(doc));
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("Cannot write the file"), path, QStringLiteral("the PDF writer did not start"));
        for (int i = 0; i < int(doc.pages.size()); ++i) {
            if (i > 0)
                writer.newPage();
            renderPage(doc, i, painter, dpi / 25.4);
        }
        painter.end();
        if (!file.flush() || file.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write the file"), path, file.errorString());
        file.close();
        if (file.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot write the file"), path, file.errorString());
    } catch (...) {
        file.close();
        QFile::remove(part);
        throw;
    }
    commit(part, path);
}

void writePng(const Document &doc, int page, const QString &path, int dpi) {
    if (page < 0 || page >= int(doc.pages.size()))
        throw EngineError(QStringLiteral("The report has no page %1").arg(page + 1));
    if (dpi <= 0 || dpi > 2400)
        throw EngineError(QStringLiteral("Unsupported resolution %1 dpi").arg(dpi));
    const double dotsPerMm = dpi / 25.4;
    const int w = std::max(1, int(std::lround(doc.pageWidthMm * dotsPerMm)));
    const int h = std::max(1, int(std::lround(doc.pageHeightMm * dotsPerMm)));
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull())
        throw EngineError(QStringLiteral("Not enough memory for a page of %1 x %2 pixels").arg(w).arg(h));
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        renderPage(doc, page, painter, dotsPerMm);
    }
    const QString part = path + QStringLiteral(".part");
    if (!img.save(part, "PNG")) {
        QFile::remove(part);
        fail(QStringLiteral("Cannot write the file"), path, QStringLiteral("the image could not be saved"));
    }
    commit(part, path);
}

} // namespace pr::report::output
