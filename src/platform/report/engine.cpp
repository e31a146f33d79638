#include "platform/report/engine.h"

#include <QDir>
#include <QFile>
#include <optional>
#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/report/fontcheck.h"
#include "platform/report/layout.h"
#include "platform/output/output.h"
#include "platform/output/page_setup.h"
#include "platform/output/windowmodule.h"
#include "platform/report/template.h"
#include "platform/settings/settings.h"

namespace pr::report {

ReportProject::ReportProject(QString name, EngineSystem *engine, QString templateName)
    : name_(std::move(name)), engine_(engine), templateName_(std::move(templateName)) {}

// Defined here, where template.h is included: the header only declares Template, and the
// unique_ptr needs the complete type to delete it.
ReportProject::~ReportProject() = default;

namespace {

QString readFile(const QString &path, bool *ok) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return QString::fromUtf8(f.readAll());
}

// The unprintable margins of the printer the report goes to on the report's
// paper; none when there is no such printer.
std::optional<LayoutInput::Margins> printerMargins(const Template &t, const output::OwnPaper &own,
                                                   const QString &printerName) {
    double m[4];
    const bool ownSheet = t.paperCode == -1;
    if (!output::printerMargins(printerName, ownSheet ? own.paperCode : t.paperCode,
                                ownSheet ? own.widthMm : t.pageWidth, ownSheet ? own.heightMm : t.pageHeight,
                                t.orientation, m))
        return std::nullopt;
    return LayoutInput::Margins{m[0], m[1], m[2], m[3]};
}

} // namespace

void ReportProject::open() {
    if (open_) return;
    // Fired before the source is chosen, so a handler can still call setTemplateSource() for this
    // very load.
    if (onBeforeOpen) onBeforeOpen(*this);
    QString text, origin;
    if (!overrideOrigin_.isEmpty() || !overrideText_.isEmpty()) {
        text = overrideText_;
        origin = overrideOrigin_.isEmpty() ? templateName_ : overrideOrigin_;
    } else {
        const QString local = QDir::current().filePath(QStringLiteral("ravefiles/%1.tpl").arg(templateName_));
        bool ok = false;
        // A missing local file falls back to the built-in template, but one that exists and cannot
        // be read is an error.
        if (settings::current().templateOverride && QFile::exists(local)) {
            text = readFile(local, &ok);
            origin = local;
            if (!ok) throw EngineError(QStringLiteral("Cannot read the template file \"%1\"").arg(local));
        } else {
            origin = QStringLiteral(":/ravefiles/%1.tpl").arg(templateName_);
            text = readFile(origin, &ok);
            if (!ok)
                throw EngineError(QStringLiteral("Report project \"%1\" has no template \"%2\"").arg(name_, templateName_));
        }
    }
    const bool fromFile = overrideOrigin_.isEmpty() && overrideText_.isEmpty();
    std::unique_ptr<Template> t = fromFile ? Template::parseFile(text, origin) : Template::parse(text, origin);
    for (auto &v : t->views) {
        // Reads findConnection at each call, so it may be assigned or replaced after opening;
        // without one the view gets null.
        v->finder = [this](const QString &c) { return findConnection ? findConnection(c) : nullptr; };
        v->templateName = t->name;
    }
    // Stored only once parsing has succeeded: a throw above leaves the project closed, and the
    // next open() starts over.
    tpl_ = std::move(t);
    open_ = true;
}

// Treat pointers from findDataView() as invalid after this, since they lead into the released
// template.
void ReportProject::close() {
    tpl_.reset();
    open_ = false;
}

std::unique_ptr<Document> ReportProject::layout() {
    return runLayout({}, false);
}

std::unique_ptr<Document> ReportProject::runLayout(std::function<bool(const LayoutInput::Progress &)> progress,
                                                  bool forPrinter) {
    open();
    LayoutInput in;
    in.tpl = tpl_.get();
    in.findConnection = [this](const QString &c) { return findConnection ? findConnection(c) : nullptr; };
    in.param = [this](const QString &n) { return param(n); };
    in.start = settings::Clock::now();
    in.progress = std::move(progress);
    // "The printer's current paper": the layout keeps the sheet it was
    // designed on, and the sheet it comes out on is the office's, every
    // element kept where it was from the top-left corner.
    const output::OwnPaper own = tpl_->paperCode == -1 ? output::ownPaper() : output::OwnPaper{};
    // Only a printer has unprintable margins; PDF and preview draw the whole sheet.
    if (forPrinter) in.unprintableMm = printerMargins(*tpl_, own, engine_->printerName);
    checkFonts(*tpl_, in.param);
    std::unique_ptr<Document> doc = layoutReport(in);
    if (doc) doc->title = templateName_;
    if (doc && tpl_->paperCode == -1) {
        doc->paperCode = own.paperCode;
        const bool turned = doc->orientation == Orientation::Landscape;
        doc->pageWidthMm = turned ? own.heightMm : own.widthMm;
        doc->pageHeightMm = turned ? own.widthMm : own.heightMm;
    }
    return doc;
}

void ReportProject::execute() {
    static EngineSystem defaults;
    const EngineSystem &engine = engine_ ? *engine_ : defaults;
    open();
    // The status window of the print call, else one for this run: it tells
    // the page being laid out, then the pages printed or written.
    std::optional<output::StatusWindow> own;
    output::StatusWindow *status = output::StatusWindow::current();
    if (!status) status = &own.emplace(engine);
    std::unique_ptr<Document> doc = runLayout(
        [&](const LayoutInput::Progress &p) {
            return status->layoutUpdate(engine.statusFormat, p.sheet, p.row, p.rows, p.documents);
        },
        engine.defaultDestination == Destination::Printer);
    if (!doc) throw CancelledError();
    output::deliver(*doc, engine);
}

// Keys are lower-cased here and in both lookups: setting "Year" and then "YEAR" leaves one entry
// with the second value.
void ReportProject::setParam(const QString &name, const QString &value) { params_.insert(name.toLower(), value); }

QString ReportProject::param(const QString &name) const { return params_.value(name.toLower()); }

bool ReportProject::hasParam(const QString &name) const { return params_.contains(name.toLower()); }

DataView *ReportProject::findDataView(const QString &name) const { return tpl_ ? tpl_->findDataView(name) : nullptr; }

bool ReportProject::hasComponent(const QString &name) const { return tpl_ && tpl_->hasComponent(name); }

bool ReportProject::detachDataView(const QString &page, const QString &band) {
    Band *b = tpl_ ? tpl_->findBand(page, band) : nullptr;
    if (!b || !b->isData()) return false;
    b->viewDetached = true;
    return true;
}

// Takes effect at the next load; an open project keeps its template until close(). Filling in the
// origin lets even an empty text count as a replacement in open().
void ReportProject::setTemplateSource(const QString &text, const QString &origin) {
    overrideText_ = text;
    overrideOrigin_ = origin.isEmpty() ? templateName_ : origin;
}

} // namespace pr::report
