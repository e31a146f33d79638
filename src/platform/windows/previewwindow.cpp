#include "platform/windows/previewwindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <list>

#include "platform/common/cancel.h"
#include "platform/windows/printer.h"
#include "platform/windows/module.h"

namespace pr::report::output {

namespace {

constexpr int kGap = 12;                 // logical pixels around and between sheets
// Beyond 400 % a sheet's image alone would take more than 70 MB.
constexpr double kMinZoom = 10, kMaxZoom = 400;
const double kZoomSteps[] = {25, 50, 75, 100, 110, 125, 150, 200, 300, 400};
// Images beyond those in view: enough to page back and forth without
// replays, and no more than this many bytes of them.
constexpr size_t kSpareImages = 6;
constexpr qsizetype kSpareBytes = 96 << 20;

using windows::Hit;

} // namespace

// The sheets one under another, replayed as they come into view.
class PageView : public QAbstractScrollArea {
public:
    explicit PageView(const windows::Sheets &sheets) : doc_(*sheets.doc), render_(sheets.render) {
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setSingleStep(40);
        setFocusPolicy(Qt::StrongFocus);
    }

    double pxPerMm() const { return k_; }
    void setPxPerMm(double k) {
        if (k == k_)
            return;
        // The point at the top of the view stays where it is on its sheet.
        const int page = pageAt(verticalScrollBar()->value() + kGap);
        const double within = (verticalScrollBar()->value() - pageTop(page)) / std::max(1.0, pageHeight());
        k_ = k;
        cache_.clear();
        updateRanges();
        verticalScrollBar()->setValue(int(std::lround(pageTop(page) + within * pageHeight())));
        viewport()->update();
    }
    double pageWidth() const { return doc_.pageWidthMm * k_; }
    double pageHeight() const { return doc_.pageHeightMm * k_; }
    int count() const { return int(doc_.pages.size()); }
    double pageTop(int page) const { return kGap + page * (pageHeight() + kGap); }
    int pageAt(double y) const {
        const int p = int(std::floor((y - kGap / 2.0) / (pageHeight() + kGap)));
        return std::clamp(p, 0, std::max(0, count() - 1));
    }
    double pageLeft() const {
        const double free = viewport()->width() - pageWidth();
        return free > 2 * kGap ? free / 2 : kGap - horizontalScrollBar()->value();
    }
    // The page that shows the most of itself (the first of equals); the last
    // one once the view is at its end.
    int current() const {
        const QScrollBar *v = verticalScrollBar();
        if (v->maximum() > 0 && v->value() >= v->maximum())
            return count() - 1;
        const double top = v->value(), bottom = top + viewport()->height();
        int best = pageAt(top + kGap);
        double most = -1;
        for (int p = pageAt(top); p < count() && pageTop(p) < bottom; ++p) {
            const double shown = std::min(bottom, pageTop(p) + pageHeight()) - std::max(top, pageTop(p));
            if (shown > most + 0.5) {
                most = shown;
                best = p;
            }
        }
        return best;
    }
    void scrollToPage(int page) { verticalScrollBar()->setValue(int(std::lround(pageTop(page) - kGap))); }
    // Brings a box on a sheet (mm) into view, centred when it was out of it.
    void reveal(int page, const QRectF &mm) {
        const double top = pageTop(page) + mm.top() * k_, bottom = pageTop(page) + mm.bottom() * k_;
        QScrollBar *v = verticalScrollBar();
        if (top < v->value() || bottom > v->value() + viewport()->height())
            v->setValue(int(std::lround((top + bottom) / 2 - viewport()->height() / 2.0)));
        const double left = kGap + mm.left() * k_, right = kGap + mm.right() * k_;
        QScrollBar *h = horizontalScrollBar();
        if (h->maximum() > 0 && (left < h->value() || right > h->value() + viewport()->width()))
            h->setValue(int(std::lround((left + right) / 2 - viewport()->width() / 2.0)));
        viewport()->update();
    }
    void updateRanges() {
        const double contentH = kGap + count() * (pageHeight() + kGap);
        const double contentW = pageWidth() + 2 * kGap;
        QScrollBar *v = verticalScrollBar(), *h = horizontalScrollBar();
        v->setRange(0, std::max(0, int(std::ceil(contentH)) - viewport()->height()));
        v->setPageStep(viewport()->height());
        h->setRange(0, std::max(0, int(std::ceil(contentW)) - viewport()->width()));
        h->setPageStep(viewport()->width());
    }

    QList<int> cachedPages() const {
        QList<int> out;
        for (const Cached &c : cache_)
            out << c.page + 1;
        std::sort(out.begin(), out.end());
        return out;
    }
    int rendered() const { return rendered_; }
    std::function<void()> onResize, onScroll, onPainted;
    std::function<void(bool up)> onCtrlWheel;
    // Draws over a sheet (search hits): painter, page, sheet's corner, px per mm.
    std::function<void(QPainter &, int, QPointF, double)> paintOver;

protected:
    void resizeEvent(QResizeEvent *e) override {
        QAbstractScrollArea::resizeEvent(e);
        updateRanges();
        if (onResize)
            onResize();
    }
    void scrollContentsBy(int, int) override {
        viewport()->update();
        if (onScroll)
            onScroll();
    }
    void wheelEvent(QWheelEvent *e) override {
        if (e->modifiers() & Qt::ControlModifier) {
            wheelAngle_ += e->angleDelta().y();
            while (std::abs(wheelAngle_) >= 120) {
                if (onCtrlWheel)
                    onCtrlWheel(wheelAngle_ > 0);
                wheelAngle_ += wheelAngle_ > 0 ? -120 : 120;
            }
            e->accept();
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }
    void paintEvent(QPaintEvent *) override;

private:
    struct Cached {
        int page;
        QImage image;
    };
    const QImage &image(int page, double dpr) {
        for (auto it = cache_.begin(); it != cache_.end(); ++it)
            if (it->page == page) {
                cache_.splice(cache_.begin(), cache_, it);
                return cache_.front().image;
            }
        const double k = k_ * dpr;
        QImage img(std::max(1, int(std::lround(doc_.pageWidthMm * k))), std::max(1, int(std::lround(doc_.pageHeightMm * k))),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            render_(page, p, k, {});
        }
        ++rendered_;
        cache_.push_front({page, std::move(img)});
        return cache_.front().image;
    }
    // The images in view were just used: they lead the list.
    void trim(size_t inView) {
        size_t kept = 0;
        qsizetype spare = 0;
        for (auto it = cache_.begin(); it != cache_.end();) {
            const bool keep = kept < inView ||
                              (kept < inView + kSpareImages && spare + it->image.sizeInBytes() <= kSpareBytes);
            if (!keep) {
                it = cache_.erase(it);
                continue;
            }
            if (kept >= inView)
                spare += it->image.sizeInBytes();
            ++kept;
            ++it;
        }
    }

    const Document &doc_;
    const std::function<void(int, QPainter &, double, QPointF)> render_;
    double k_ = 1;
    std::list<Cached> cache_;
    int rendered_ = 0;
    int wheelAngle_ = 0;
};

struct PreviewWindow::Impl {
    const windows::Sheets sheets;
    const Document &doc;
    const EngineSystem &engine;
    PreviewWindow *w;
    PageView *view = nullptr;
    QSpinBox *pageBox = nullptr;
    QLabel *pageOf = nullptr;
    QComboBox *zoomBox = nullptr;
    QLineEdit *findEdit = nullptr;
    QLabel *hitLabel = nullptr;
    Zoom mode = Zoom::Percent;
    double percent = 100;
    std::vector<Hit> hits;
    int hit = -1;
    QString searched;
    std::function<void()> firstPaint;
    bool painted = false;

    Impl(const windows::Sheets &s, PreviewWindow *window)
        : sheets(s), doc(*sheets.doc), engine(*sheets.engine), w(window) {}

    double screenPxPerMm() const { return view->logicalDpiX() / 25.4; }

    void applyZoom() {
        const QSize vp = view->viewport()->size();
        double k = screenPxPerMm() * percent / 100;
        if (mode != Zoom::Percent && doc.pageWidthMm > 0 && doc.pageHeightMm > 0) {
            // Room for the sheet without the scroll bar it would no longer need.
            const int sb = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const double width = std::max(40, vp.width() - 2 * kGap - (view->verticalScrollBar()->isVisible() ? 0 : sb));
            k = width / doc.pageWidthMm;
            if (mode == Zoom::FitPage)
                k = std::min(k, std::max(40, vp.height() - 2 * kGap) / doc.pageHeightMm);
            percent = k / screenPxPerMm() * 100;
        }
        view->setPxPerMm(k);
        showZoom();
        showPage();
    }
    void showZoom() {
        const QSignalBlocker block(zoomBox);
        if (mode == Zoom::FitWidth)
            zoomBox->setCurrentIndex(0);
        else if (mode == Zoom::FitPage)
            zoomBox->setCurrentIndex(1);
        else {
            zoomBox->setCurrentIndex(-1);
            zoomBox->setEditText(QStringLiteral("%1 %").arg(std::lround(percent)));
        }
    }
    void showPage() {
        const QSignalBlocker block(pageBox);
        pageBox->setValue(view->current() + 1);
    }
    void zoomTyped(const QString &text) {
        if (text == engine.preview.fitWidth)
            return w->setZoomMode(Zoom::FitWidth);
        if (text == engine.preview.fitPage)
            return w->setZoomMode(Zoom::FitPage);
        QString digits = text;
        digits.remove(QLatin1Char('%'));
        bool ok = false;
        const double v = QLocale().toDouble(digits.trimmed(), &ok);
        const double c = ok ? v : digits.trimmed().toDouble(&ok);
        if (ok)
            w->setZoomPercent(c);
        else
            showZoom();
    }
    void step(bool in) {
        double next = percent;
        if (in) {
            next = kMaxZoom;
            for (double s : kZoomSteps)
                if (s > percent + 0.5) {
                    next = s;
                    break;
                }
            if (percent >= kZoomSteps[std::size(kZoomSteps) - 1] - 0.5)
                next = std::min(kMaxZoom, percent * 1.25);
        } else {
            next = kMinZoom;
            for (double s : kZoomSteps)
                if (s < percent - 0.5)
                    next = s;
            if (percent <= kZoomSteps[0] + 0.5)
                next = std::max(kMinZoom, percent / 1.25);
        }
        w->setZoomPercent(next);
    }

    void search(const QString &text) {
        searched = text;
        hit = -1;
        hits = sheets.find(text);
        if (!hits.empty()) {
            const int from = view->current();
            const auto first = std::find_if(hits.begin(), hits.end(), [from](const Hit &h) { return h.page >= from; });
            hit = first == hits.end() ? 0 : int(first - hits.begin());
            reveal();
        }
        showHits();
        view->viewport()->update();
    }
    void reveal() {
        if (hit >= 0 && hit < int(hits.size()))
            view->reveal(hits[size_t(hit)].page, hits[size_t(hit)].boxMm);
        showHits();
    }
    void showHits() {
        if (searched.isEmpty())
            hitLabel->clear();
        else if (hits.empty())
            hitLabel->setText(engine.preview.notFound);
        else
            hitLabel->setText(engine.preview.matchOf.arg(hit + 1).arg(hits.size()));
    }
    void paintHits(QPainter &p, int page, QPointF origin, double k) {
        const auto from = std::lower_bound(hits.begin(), hits.end(), page, [](const Hit &h, int pg) { return h.page < pg; });
        for (auto it = from; it != hits.end() && it->page == page; ++it) {
            const QRectF r(origin.x() + it->boxMm.x() * k, origin.y() + it->boxMm.y() * k, it->boxMm.width() * k,
                           it->boxMm.height() * k);
            const bool current = int(it - hits.begin()) == hit;
            p.fillRect(r, current ? QColor(255, 140, 0, 140) : QColor(255, 220, 0, 110));
        }
    }
};

void PageView::paintEvent(QPaintEvent *e) {
    QPainter p(viewport());
    const double dpr = viewport()->devicePixelRatioF();
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const double left = pageLeft();
    size_t inView = 0;
    if (count() > 0 && pageHeight() > 0) {
        for (int page = pageAt(top); page < count() && pageTop(page) < bottom; ++page) {
            const QRectF r(left, pageTop(page) - top, pageWidth(), pageHeight());
            if (!r.intersects(QRectF(e->rect())))
                continue;
            p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 60)); // the sheet's shadow
            p.drawImage(r, image(page, dpr));
            if (paintOver)
                paintOver(p, page, r.topLeft(), k_);
            ++inView;
        }
    }
    trim(inView);
    if (onPainted)
        onPainted();
}

PreviewWindow::PreviewWindow(const windows::Sheets &sheets, QWidget *parent)
    : QDialog(parent), d(std::make_unique<Impl>(sheets, this)) {
    const EngineSystem &engine = d->engine;
    const auto &t = engine.preview;
    setWindowTitle(engine.titlePreview);
    setModal(engine.previewModal);
    // A window of its own with the window manager's buttons, not a bare dialog.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto icon = [this](const char *theme, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QLatin1String(theme), style()->standardIcon(fallback));
    };
    auto action = [&](const QIcon &i, const QString &text, auto slot) {
        QAction *a = bar->addAction(i, text);
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(icon("go-first", QStyle::SP_MediaSkipBackward), t.firstPage, [this] { goToPage(1); });
    action(icon("go-previous", QStyle::SP_ArrowLeft), t.previousPage, [this] { previousPage(); });
    d->pageBox = new QSpinBox(bar);
    d->pageBox->setRange(1, std::max(1, pageCount()));
    d->pageBox->setKeyboardTracking(false);
    d->pageBox->setAccessibleName(t.pageOf.arg(pageCount()));
    bar->addWidget(d->pageBox);
    d->pageOf = new QLabel(QLatin1Char(' ') + t.pageOf.arg(pageCount()) + QLatin1Char(' '), bar);
    bar->addWidget(d->pageOf);
    connect(d->pageBox, &QSpinBox::valueChanged, this, [this](int v) { goToPage(v); });
    action(icon("go-next", QStyle::SP_ArrowRight), t.nextPage, [this] { nextPage(); });
    action(icon("go-last", QStyle::SP_MediaSkipForward), t.lastPage, [this] { goToPage(pageCount()); });
    bar->addSeparator();
    // The style has no zoom pictures: a theme's, else the signs themselves.
    auto sign = [&](const char *theme, const QString &text, const QString &glyph, auto slot) {
        QAction *a = action(QIcon::fromTheme(QLatin1String(theme)), text, slot);
        if (a->icon().isNull())
            a->setIconText(glyph);
        if (auto *tb = qobject_cast<QToolButton *>(bar->widgetForAction(a)); tb && a->icon().isNull()) {
            tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
            QFont f = tb->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.4);
            tb->setFont(f);
        }
    };
    sign("zoom-out", t.zoomOut, QString(QChar(0x2212)), [this] { zoomOut(); });
    d->zoomBox = new QComboBox(bar);
    d->zoomBox->setEditable(true);
    d->zoomBox->setInsertPolicy(QComboBox::NoInsert);
    d->zoomBox->addItem(t.fitWidth);
    d->zoomBox->addItem(t.fitPage);
    for (double s : kZoomSteps)
        d->zoomBox->addItem(QStringLiteral("%1 %").arg(s));
    d->zoomBox->setMinimumContentsLength(12);
    bar->addWidget(d->zoomBox);
    connect(d->zoomBox, &QComboBox::activated, this, [this](int i) { d->zoomTyped(d->zoomBox->itemText(i)); });
    connect(d->zoomBox->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { d->zoomTyped(d->zoomBox->lineEdit()->text()); });
    sign("zoom-in", t.zoomIn, QStringLiteral("+"), [this] { zoomIn(); });
    bar->addSeparator();
    d->findEdit = new QLineEdit(bar);
    d->findEdit->setPlaceholderText(t.find);
    d->findEdit->setClearButtonEnabled(true);
    d->findEdit->setMaximumWidth(260);
    bar->addWidget(d->findEdit);
    connect(d->findEdit, &QLineEdit::returnPressed, this, [this] {
        if (d->findEdit->text() != d->searched)
            find(d->findEdit->text());
        else if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
    });
    action(icon("go-up", QStyle::SP_ArrowUp), t.findPrevious, [this] { findPrevious(); });
    action(icon("go-down", QStyle::SP_ArrowDown), t.findNext, [this] { findNext(); });
    d->hitLabel = new QLabel(bar);
    // Room for "9999 of 9999" from the start: the bar does not jump while searching.
    d->hitLabel->setMinimumWidth(
        std::max(d->hitLabel->fontMetrics().horizontalAdvance(t.matchOf.arg(9999).arg(9999)),
                 d->hitLabel->fontMetrics().horizontalAdvance(t.notFound)) + 8);
    bar->addWidget(d->hitLabel);
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    // The commands that end a look at the report carry their names.
    auto named = [&](QAction *a) {
        if (auto *b = bar->widgetForAction(a))
            if (auto *tb = qobject_cast<QToolButton *>(b))
                tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return a;
    };
    if (engine.allowPrintFromPreview)
        named(action(icon("document-print", QStyle::SP_FileIcon), t.print, [this] { print(); }));
    named(action(icon("document-save-as", QStyle::SP_DialogSaveButton), t.savePdf, [this] { save(); }));
    named(action(icon("window-close", QStyle::SP_DialogCloseButton), t.close, [this] { reject(); }));

    d->view = new PageView(d->sheets);
    d->view->paintOver = [this](QPainter &p, int page, QPointF at, double k) { d->paintHits(p, page, at, k); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(d->view, 1);

    d->view->onResize = [this] {
        if (d->mode != Zoom::Percent)
            d->applyZoom();
    };
    d->view->onScroll = [this] { d->showPage(); };
    d->view->onCtrlWheel = [this](bool up) { up ? zoomIn() : zoomOut(); };
    d->view->onPainted = [this] {
        if (d->painted)
            return;
        d->painted = true;
        if (d->firstPaint)
            d->firstPaint();
    };

    // The keys of a document viewer. Fields that edit text keep Home and End.
    auto key = [this](const QKeySequence &k, auto slot) {
        auto *s = new QShortcut(k, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { nextPage(); });
    key(QKeySequence(Qt::Key_PageUp), [this] { previousPage(); });
    key(QKeySequence(Qt::Key_Home), [this] { goToPage(1); });
    key(QKeySequence(Qt::Key_End), [this] { goToPage(pageCount()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { goToPage(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { goToPage(pageCount()); });
    key(QKeySequence::Find, [this] {
        d->findEdit->setFocus(Qt::ShortcutFocusReason);
        d->findEdit->selectAll();
    });
    key(QKeySequence::FindNext, [this] { findNext(); });
    key(QKeySequence::FindPrevious, [this] { findPrevious(); });
    key(QKeySequence::ZoomIn, [this] { zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    key(QKeySequence::ZoomOut, [this] { zoomOut(); });
    if (engine.allowPrintFromPreview)
        key(QKeySequence::Print, [this] { print(); });
    key(QKeySequence::Save, [this] { save(); });
    // Esc closes the window (QDialog's own handling of the key).

    d->percent = engine.previewZoomPercent > 0 ? engine.previewZoomPercent : 100;
    d->view->setFocus();
    d->applyZoom();
}

PreviewWindow::~PreviewWindow() {
    // The widgets go while what their signals reach is still there (a field
    // that loses the focus as the window goes still reports its edit).
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

int PreviewWindow::pageCount() const { return int(d->doc.pages.size()); }
int PreviewWindow::currentPage() const { return d->view->current() + 1; }

void PreviewWindow::goToPage(int page) {
    if (pageCount() == 0)
        return;
    d->view->scrollToPage(std::clamp(page, 1, pageCount()) - 1);
    d->showPage();
}
void PreviewWindow::nextPage() { goToPage(currentPage() + 1); }
void PreviewWindow::previousPage() {
    // From the end of the view, where the last page counts as current though
    // the one before may start above it, the previous one is above that.
    goToPage(currentPage() - 1);
}

PreviewWindow::Zoom PreviewWindow::zoomMode() const { return d->mode; }
double PreviewWindow::zoomPercent() const { return d->percent; }
void PreviewWindow::setZoomPercent(double percent) {
    d->mode = Zoom::Percent;
    d->percent = std::clamp(percent, kMinZoom, kMaxZoom);
    d->applyZoom();
}
void PreviewWindow::setZoomMode(Zoom mode) {
    d->mode = mode;
    d->applyZoom();
}
void PreviewWindow::zoomIn() { d->step(true); }
void PreviewWindow::zoomOut() { d->step(false); }

int PreviewWindow::find(const QString &text) {
    if (d->findEdit->text() != text) {
        const QSignalBlocker block(d->findEdit);
        d->findEdit->setText(text);
    }
    d->search(text);
    return hitCount();
}
void PreviewWindow::findNext() {
    if (d->hits.empty())
        return;
    d->hit = (d->hit + 1) % int(d->hits.size());
    d->reveal();
    d->view->viewport()->update();
}
void PreviewWindow::findPrevious() {
    if (d->hits.empty())
        return;
    d->hit = (d->hit - 1 + int(d->hits.size())) % int(d->hits.size());
    d->reveal();
    d->view->viewport()->update();
}
int PreviewWindow::hitCount() const { return int(d->hits.size()); }
int PreviewWindow::currentHit() const { return d->hit + 1; }
QList<QRectF> PreviewWindow::hitBoxesMm(int page) const {
    QList<QRectF> out;
    for (const Hit &h : d->hits)
        if (h.page == page - 1)
            out << h.boxMm;
    return out;
}

QString PreviewWindow::defaultPdfPath() const { return d->sheets.pdfPath; }

bool PreviewWindow::saveAsPdf(const QString &path) {
    try {
        d->sheets.withStatus(this, d->engine.statusWriteFormat,
                             [&](const windows::PageProgress &progress) { d->sheets.writePdf(path, progress); });
        return true;
    } catch (const CancelledError &) {
        return false; // the user's own choice: nothing to tell
    } catch (const Error &e) {
        QMessageBox::warning(this, windowTitle(), d->engine.preview.notSaved + QStringLiteral("\n\n") + e.message());
        return false;
    } catch (const std::exception &e) { // out of memory: nothing may leave a slot
        QMessageBox::warning(this, windowTitle(), d->engine.preview.notSaved + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void PreviewWindow::save() {
    QString caption = d->engine.preview.savePdf;
    if (caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    QFileDialog dlg(this, caption, defaultPdfPath(), d->engine.preview.pdfFiles);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.selectFile(defaultPdfPath());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    saveAsPdf(dlg.selectedFiles().constFirst());
}

void PreviewWindow::print() {
    if (!d->engine.allowPrintFromPreview || pageCount() == 0)
        return;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    std::unique_ptr<QPrinter> printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                                      : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    setUpPrinter(*printer, d->sheets);
    // The dialog names a file to print to after the document: the report's
    // title and date, as saving does; the job keeps the engine's title.
    printer->setDocName(QFileInfo(defaultPdfPath()).completeBaseName());
    if (info.isNull()) // no printer: a file is all it can print to
        printer->setOutputFileName(defaultPdfPath());
    QPrintDialog dlg(printer.get(), this);
    dlg.setMinMax(1, pageCount());
    dlg.setFromTo(1, pageCount());
    dlg.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage |
                   QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize |
                   QAbstractPrintDialog::PrintToFile);
    if (dlg.exec() != QDialog::Accepted)
        return;
    printer->setDocName(d->engine.printJobTitle);
    int from = 1, to = pageCount();
    if (printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    } else if (printer->printRange() == QPrinter::CurrentPage) {
        from = to = currentPage();
    }
    try {
        d->sheets.withStatus(this, d->engine.statusPrintFormat, [&](const windows::PageProgress &progress) {
            printTo(d->sheets, *printer, from, to, progress);
        });
    } catch (const CancelledError &) {
    } catch (const Error &e) {
        QMessageBox::warning(this, windowTitle(), d->engine.preview.notPrinted + QStringLiteral("\n\n") + e.message());
    } catch (const std::exception &e) { // out of memory: nothing may leave a slot
        QMessageBox::warning(this, windowTitle(), d->engine.preview.notPrinted + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
    }
}

QList<int> PreviewWindow::cachedPages() const { return d->view->cachedPages(); }
int PreviewWindow::pagesRendered() const { return d->view->rendered(); }
void PreviewWindow::setFirstPaintCallback(std::function<void()> cb) { d->firstPaint = std::move(cb); }

} // namespace pr::report::output
