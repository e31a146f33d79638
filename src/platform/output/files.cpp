// File outputs: PDF (the whole document) and PNG (one page).
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/output/output.h"
#include "platform/output/page_setup.h"
#include "platform/output/partfile.h"
#include "platform/output/pdf.h"
#include "platform/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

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

namespace {

struct NamedPaper { const char *name; QPageSize::PageSizeId id; };
// libpaper's names of the papers an office may keep in /etc/papersize.
constexpr NamedPaper kPapers[] = {
    {"a3", QPageSize::A3},         {"a4", QPageSize::A4},         {"a5", QPageSize::A5},
    {"a6", QPageSize::A6},         {"b4", QPageSize::B4},         {"b5", QPageSize::B5},
    {"letter", QPageSize::Letter}, {"legal", QPageSize::Legal},   {"executive", QPageSize::ExecutiveStandard},
    {"tabloid", QPageSize::Tabloid}, {"ledger", QPageSize::Ledger},
};

// The first word of the file that is not a comment.
QString firstWord(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            return line.section(u' ', 0, 0, QString::SectionSkipEmpty);
    }
    return QString();
}

// The paper of the locale as the C library keeps it (LC_PAPER); invalid for
// C, POSIX, none, or a locale the system does not have.
QPageSize localePaper() {
    QByteArray name;
    for (const char *v : {"LC_ALL", "LC_PAPER", "LANG"}) {
        name = qgetenv(v);
        if (!name.isEmpty())
            break;
    }
    const QByteArray base = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
    if (base.isEmpty() || base == "C" || base == "POSIX")
        return QPageSize();
    const locale_t loc = ::newlocale(LC_PAPER_MASK, name.constData(), locale_t(0));
    if (loc == locale_t(0))
        return QPageSize();
    // glibc answers the sizes in whole millimetres, in the pointer's place.
    const int w = int(reinterpret_cast<intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
    const int h = int(reinterpret_cast<intptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
    ::freelocale(loc);
    if (w <= 0 || h <= 0)
        return QPageSize();
    return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

} // namespace

QPageSize paperNamed(const QString &name) {
    for (const NamedPaper &p : kPapers)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0)
            return QPageSize(p.id);
    return QPageSize();
}

QPageSize systemPaper() {
    // A name we do not know says nothing: the next place is asked.
    QPageSize size = paperNamed(qEnvironmentVariable("PAPERSIZE").trimmed());
    if (!size.isValid()) {
        const QString conf = qEnvironmentVariable("PAPERCONF");
        size = paperNamed(firstWord(conf.isEmpty() ? QStringLiteral("/etc/papersize") : conf));
    }
    if (!size.isValid())
        size = localePaper();
    return size.isValid() ? size : QPageSize(QPageSize::A4);
}

OwnPaper ownPaper() {
    OwnPaper own;
    QPageSize size = paperNamed(settings::current().paper);
    if (size.isValid()) {
        own.paperCode = 256;
        for (int code : {1, 5, 8, 9, 11, 13})
            if (standardPaper(code).id() == size.id())
                own.paperCode = code;
    } else {
        size = systemPaper();
    }
    const QSizeF mm = size.size(QPageSize::Millimeter);
    own.widthMm = mm.width();
    own.heightMm = mm.height();
    return own;
}

QPageLayout sheetLayout(const Document &doc) {
    const double w = doc.pageWidthMm, h = doc.pageHeightMm;
    QPageSize size = doc.paperCode == -1 ? systemPaper() : standardPaper(doc.paperCode);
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

// Qt's writer, kept selectable ([Output] PdfWriter=qt) to compare against.
void writeQtPdf(const Document &doc, PartFile &part, const QString &path, bool pdfA, const PageProgress &progress) {
    constexpr int dpi = 1200;
    QPdfWriter writer(&part.device());
    writer.setResolution(dpi);
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("Printara"));
    if (pdfA)
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageLayout(sheetLayout(doc));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EngineError(QStringLiteral("Cannot write the file \"%1\": the PDF writer did not start")
                              .arg(QDir::toNativeSeparators(path)));
    const int pages = int(doc.pages.size());
    for (int i = 0; i < pages; ++i) {
        if (progress && !progress(i + 1, pages))
            throw CancelledError(); // the part file goes with the unwinding
        if (i > 0)
            writer.newPage();
        renderPage(doc, i, painter, dpi / 25.4);
    }
    painter.end();
}

} // namespace

void writePdf(const Document &doc, const QString &path, bool pdfA, const PageProgress &progress) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    const settings::Settings &s = settings::current();
    if (s.pdfQtWriter) {
        PartFile part(path);
        writeQtPdf(doc, part, path, pdfA, progress);
        part.commit();
        return;
    }
    writePdf(doc, path, pdf::Options{pdfA, s.pdfCompression, s.pdfThreads}, progress);
}

void writePdf(const Document &doc, const QString &path, const pdf::Options &options, const PageProgress &progress) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    pdf::write(doc, options, [&](const char *data, size_t size) { part.write(data, size); }, progress);
    part.commit();
}

void writeQtPdf(const Document &doc, const QString &path, bool pdfA) {
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    writeQtPdf(doc, part, path, pdfA, {});
    part.commit();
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
    if (path.isEmpty())
        throw EngineError(QStringLiteral("No output file name is set"));
    PartFile part(path);
    if (!img.save(&part.device(), "PNG")) {
        part.check(); // the device's reason when the bytes were refused
        throw EngineError(QStringLiteral("Cannot write the file \"%1\": the PNG encoder failed")
                              .arg(QDir::toNativeSeparators(path)));
    }
    part.commit();
}

} // namespace pr::report::output
