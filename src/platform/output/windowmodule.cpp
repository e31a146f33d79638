// Loading the window module, and what the core gives it with a document.
#include "platform/output/windowmodule.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QStandardPaths>
#include <dlfcn.h>

#include "platform/common/error.h"
#include "platform/output/moduleimage.h"
#include "platform/output/output.h"
#include "platform/output/page_setup.h"
#include "platform/output/sink.h"
#include "platform/settings/settings.h"

namespace pr::report::output {

namespace {

const windows::WindowTable *g_table = nullptr;
windows::Entry g_builtIn = nullptr;

const windows::WindowTable *open(windows::Entry entry, const QString &what) {
    const windows::WindowTable *table = entry(windows::kTableVersion);
    if (!table || table->version != windows::kTableVersion || table->size != sizeof(windows::WindowTable))
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": it belongs to another build of the "
                                         "library")
                              .arg(what));
    return table;
}

// The paper a report asks of a printer: a named one, its own size (256), or
// none (-1 and codes we do not know: the printer's own).
QPageSize printerPaper(int paperCode, double widthMm, double heightMm) {
    if (paperCode == 256)
        return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QStringLiteral("Custom"),
                         QPageSize::ExactMatch);
    return paperCode == -1 ? QPageSize() : standardPaper(paperCode);
}

// The file "Save as PDF" proposes: the report's title and today's date, in
// the PDF folder of the settings, else the user's documents, else home.
QString proposedPdfPath(const Document &doc) {
    QString folder = settings::pdfOutputFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(pdfFileName(doc, settings::Clock::now().toString(QStringLiteral("yyyy-MM-dd"))));
}

// Where a text primitive's characters [from, from + len) lie, in mm: the
// glyphs shaped from them as the renderers place them, a justified line's
// stretched gaps included.
QRectF textBoxMm(const Document &doc, const Primitive &p, int from, int len) {
    const PlacedText t = placeText(doc, p);
    const double height = p.h > 0 ? p.h : metricsFor(doc.fonts[p.font]).lineHeightMm;
    double x = t.xMm, left = -1, right = t.xMm;
    size_t e = 0;
    for (uint32_t i = 0; i < t.count; ++i) {
        const int c = t.run.cluster(i);
        const double next = x + t.run.advance(i) * t.mmPerUnit;
        if (c >= from && c < from + len) {
            if (left < 0)
                left = x;
            right = next;
        }
        x = next;
        if (e < t.extras.size() && t.extras[e].first == i)
            x += t.extras[e++].second;
    }
    if (left < 0) // characters not drawn (blanks at a justified line's end): where they would start
        left = right = x;
    return QRectF(left, p.y, right - left, height);
}

} // namespace

QString windowModulePath() {
    return QDir(settings::moduleDir()).absoluteFilePath(QStringLiteral("printara/libprintara-windows.so"));
}

bool windowModuleLoaded() { return g_table != nullptr; }

void useBuiltInWindows(windows::Entry entry) { g_builtIn = entry; }

const windows::WindowTable &windowModule() {
    if (g_table)
        return *g_table;
    if (g_builtIn) {
        g_table = open(g_builtIn, QStringLiteral("(built in)"));
        return *g_table;
    }
    const QString path = windowModulePath();
    const QString shown = QDir::toNativeSeparators(path);
    // A file cut short (a full disk, an interrupted upgrade) would end the
    // host with a bus error inside dlopen: it is looked at first.
    if (const QString damage = moduleImageDamage(path); !damage.isEmpty())
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": %2; reinstall the package "
                                         "libprintara1")
                              .arg(shown, damage));
    // Kept for the life of the process, as the application object it may create.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": %2")
                              .arg(shown, QString::fromLocal8Bit(::dlerror())));
    auto entry = reinterpret_cast<windows::Entry>(::dlsym(handle, "printara_windows_table"));
    if (!entry) {
        const char *why = ::dlerror();
        throw EngineError(QStringLiteral("Cannot load the window module \"%1\": %2")
                              .arg(shown, why ? QString::fromLocal8Bit(why) : QStringLiteral("it has no entry point")));
    }
    g_table = open(entry, shown);
    return *g_table;
}

windows::Sheets sheetsFor(const Document &doc, const EngineSystem &engine) {
    windows::Sheets s;
    s.doc = &doc;
    s.engine = &engine;
    s.paper = printerPaper(doc.paperCode, doc.pageWidthMm, doc.pageHeightMm);
    if (doc.paperCode == -1)
        s.designed = sheetLayout(doc).pageSize();
    s.pdfPath = proposedPdfPath(doc);
    s.render = [&doc](int page, QPainter &painter, double dotsPerMm, QPointF offsetMm) {
        renderPage(doc, page, painter, dotsPerMm, offsetMm);
    };
    s.find = [&doc](const QString &text) { return findText(doc, text); };
    s.writePdf = [&doc](const QString &path, const windows::PageProgress &progress) {
        writePdf(doc, path, settings::current().pdfA, progress);
    };
    s.withStatus = [&engine](QWidget *parent, const QString &format,
                             const std::function<void(const windows::PageProgress &)> &work) {
        auto run = [&](StatusWindow &status) {
            work([&](int page, int count) { return status.update(format, page, count); });
        };
        if (StatusWindow *current = StatusWindow::current(); current && !parent)
            return run(*current);
        StatusWindow own(engine, parent);
        run(own);
    };
    if (Sink *sink = Sink::current())
        s.shown = [sink](QDialog *window) { sink->previewShown(window); };
    return s;
}

std::vector<windows::Hit> findText(const Document &doc, const QString &text) {
    std::vector<windows::Hit> hits;
    if (text.isEmpty())
        return hits;
    // Each interned text is looked at once, however often it prints.
    std::vector<char> matches(doc.strings.size(), 0);
    for (size_t i = 0; i < doc.strings.size(); ++i)
        matches[i] = doc.strings[i].contains(text, Qt::CaseInsensitive);
    for (int page = 0; page < int(doc.pages.size()); ++page)
        for (const Primitive &p : doc.pages[size_t(page)].prims) {
            if (p.kind != PrimKind::Text || p.ref >= matches.size() || !matches[p.ref] || p.font >= doc.fonts.size())
                continue;
            const QString s = doc.strings[p.ref];
            for (qsizetype at = s.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                 at = s.indexOf(text, at + text.size(), Qt::CaseInsensitive))
                hits.push_back({page, textBoxMm(doc, p, int(at), int(text.size()))});
        }
    return hits;
}

bool printerMargins(const QString &printerName, int paperCode, double widthMm, double heightMm,
                    Orientation orientation, double margins[4]) {
    return windowModule().printerMargins(printerName, printerPaper(paperCode, widthMm, heightMm), orientation,
                                         margins);
}

} // namespace pr::report::output
