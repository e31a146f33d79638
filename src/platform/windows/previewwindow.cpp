#include "platform/windows/previewwindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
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
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QMouseEvent>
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
constexpr int kThumbnailsWidth = 180; // logical pixels: an A4 sheet about 220 high

using windows::Hit;

} // namespace

// The sheets one under another, replayed as they come into view.
class PageView : public QAbstractScrollArea {
public:
    // `spare`: images kept beyond those in view (the thumbnails keep none).
    PageView(const windows::Sheets &sheets, size_t spare, QWidget *parent)
        : QAbstractScrollArea(parent), doc_(*sheets.doc), render_(sheets.render), spare_(spare) {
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
    // Out of sight, the images go: a hidden panel holds none.
    void dropImages() { cache_.clear(); }
    std::function<void()> onResize, onScroll, onPainted;
    // A click on a sheet (0-based).
    std::function<void(int page)> onClick;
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
    void mousePressEvent(QMouseEvent *e) override {
        if (!onClick || e->button() != Qt::LeftButton)
            return QAbstractScrollArea::mousePressEvent(e);
        onClick(pageAt(verticalScrollBar()->value() + e->position().y()));
    }
    void hideEvent(QHideEvent *e) override {
        QAbstractScrollArea::hideEvent(e);
        if (spare_ == 0)
            dropImages();
    }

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
                              (kept < inView + spare_ && spare + it->image.sizeInBytes() <= kSpareBytes);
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
    const size_t spare_;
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
        followInThumbnails();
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

    // The window's parts.
    QToolBar *bar = nullptr;
    PageView *thumbs = nullptr;
    QAction *thumbsAction = nullptr;

    QIcon icon(const char *theme, QStyle::StandardPixmap fallback) const {
        return QIcon::fromTheme(QLatin1String(theme), w->style()->standardIcon(fallback));
    }
    template <class Slot> QAction *action(const QIcon &i, const QString &text, Slot slot) {
        QAction *a = bar->addAction(i, text);
        a->setToolTip(text);
        QObject::connect(a, &QAction::triggered, w, slot);
        return a;
    }
    // The style has no zoom pictures: a theme's, else the signs themselves.
    template <class Slot> void sign(const char *theme, const QString &text, const QString &glyph, Slot slot) {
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
    }
    // The commands that end a look at the report carry their names.
    void named(QAction *a) {
        if (auto *tb = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    QToolBar *makeToolBar() {
        bar = new QToolBar(w);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        addPageControls();
        bar->addSeparator();
        addZoomControls();
        bar->addSeparator();
        addSearchControls();
        auto *spacer = new QWidget(bar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(spacer);
        if (engine.allowPrintFromPreview)
            named(action(icon("document-print", QStyle::SP_FileIcon), engine.preview.print, [this] { w->print(); }));
        named(action(icon("document-save-as", QStyle::SP_DialogSaveButton), engine.preview.savePdf,
                     [this] { w->save(); }));
        named(action(icon("window-close", QStyle::SP_DialogCloseButton), engine.preview.close, [this] { w->reject(); }));
        return bar;
    }

    void addPageControls() {
        const auto &t = engine.preview;
        const int count = w->pageCount();
        thumbsAction = action(icon("view-sidebar", QStyle::SP_FileDialogListView), t.thumbnails,
                              [this](bool on) { showThumbnails(on); });
        thumbsAction->setCheckable(true);
        action(icon("go-first", QStyle::SP_MediaSkipBackward), t.firstPage, [this] { w->goToPage(1); });
        action(icon("go-previous", QStyle::SP_ArrowLeft), t.previousPage, [this] { w->previousPage(); });
        pageBox = new QSpinBox(bar);
        pageBox->setRange(1, std::max(1, count));
        pageBox->setKeyboardTracking(false);
        pageBox->setAccessibleName(t.pageOf.arg(count));
        bar->addWidget(pageBox);
        pageOf = new QLabel(QLatin1Char(' ') + t.pageOf.arg(count) + QLatin1Char(' '), bar);
        bar->addWidget(pageOf);
        QObject::connect(pageBox, &QSpinBox::valueChanged, w, [this](int v) { w->goToPage(v); });
        action(icon("go-next", QStyle::SP_ArrowRight), t.nextPage, [this] { w->nextPage(); });
        action(icon("go-last", QStyle::SP_MediaSkipForward), t.lastPage, [this] { w->goToPage(w->pageCount()); });
    }

    void addZoomControls() {
        const auto &t = engine.preview;
        sign("zoom-out", t.zoomOut, QString(QChar(0x2212)), [this] { w->zoomOut(); });
        zoomBox = new QComboBox(bar);
        zoomBox->setEditable(true);
        zoomBox->setInsertPolicy(QComboBox::NoInsert);
        zoomBox->addItem(t.fitWidth);
        zoomBox->addItem(t.fitPage);
        for (double step : kZoomSteps)
            zoomBox->addItem(QStringLiteral("%1 %").arg(step));
        zoomBox->setMinimumContentsLength(12);
        bar->addWidget(zoomBox);
        QObject::connect(zoomBox, &QComboBox::activated, w, [this](int i) { zoomTyped(zoomBox->itemText(i)); });
        QObject::connect(zoomBox->lineEdit(), &QLineEdit::editingFinished, w,
                         [this] { zoomTyped(zoomBox->lineEdit()->text()); });
        sign("zoom-in", t.zoomIn, QStringLiteral("+"), [this] { w->zoomIn(); });
    }

    void addSearchControls() {
        const auto &t = engine.preview;
        findEdit = new QLineEdit(bar);
        findEdit->setPlaceholderText(t.find);
        findEdit->setClearButtonEnabled(true);
        findEdit->setMaximumWidth(260);
        bar->addWidget(findEdit);
        QObject::connect(findEdit, &QLineEdit::returnPressed, w, [this] {
            if (findEdit->text() != searched)
                w->find(findEdit->text());
            else if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
                w->findPrevious();
            else
                w->findNext();
        });
        action(icon("go-up", QStyle::SP_ArrowUp), t.findPrevious, [this] { w->findPrevious(); });
        action(icon("go-down", QStyle::SP_ArrowDown), t.findNext, [this] { w->findNext(); });
        hitLabel = new QLabel(bar);
        // Room for "9999 of 9999" from the start: the bar does not jump while searching.
        hitLabel->setMinimumWidth(std::max(hitLabel->fontMetrics().horizontalAdvance(t.matchOf.arg(9999).arg(9999)),
                                           hitLabel->fontMetrics().horizontalAdvance(t.notFound)) +
                                  8);
        bar->addWidget(hitLabel);
    }

    void makePageView() {
        view = new PageView(sheets, kSpareImages, w);
        view->setObjectName(QStringLiteral("pages"));
        view->paintOver = [this](QPainter &p, int page, QPointF at, double k) { paintHits(p, page, at, k); };
        view->onResize = [this] {
            if (mode != Zoom::Percent)
                applyZoom();
        };
        view->onScroll = [this] { showPage(); };
        view->onCtrlWheel = [this](bool up) { up ? w->zoomIn() : w->zoomOut(); };
        view->onPainted = [this] {
            if (painted)
                return;
            painted = true;
            if (firstPaint)
                firstPaint();
        };
    }

    // The side panel of small sheets: hidden until asked for, its images
    // replayed as they come into view and dropped as they leave it (and all
    // of them when it is hidden).
    void makeThumbnails() {
        thumbs = new PageView(sheets, 0, w);
        thumbs->setObjectName(QStringLiteral("thumbnails"));
        thumbs->setFocusPolicy(Qt::NoFocus);
        thumbs->setFixedWidth(kThumbnailsWidth);
        thumbs->horizontalScrollBar()->setEnabled(false);
        thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        thumbs->setVisible(false);
        thumbs->onClick = [this](int page) { w->goToPage(page + 1); };
        thumbs->onResize = [this] {
            if (doc.pageWidthMm > 0)
                thumbs->setPxPerMm((thumbs->viewport()->width() - 2 * kGap) / doc.pageWidthMm);
        };
        thumbs->paintOver = [this](QPainter &p, int page, QPointF at, double k) { paintThumbnailMark(p, page, at, k); };
    }
    void showThumbnails(bool on) {
        const QSignalBlocker block(thumbsAction);
        thumbsAction->setChecked(on);
        thumbs->setVisible(on);
        if (on)
            followInThumbnails();
    }
    // The current page is framed and kept in the panel's view.
    void followInThumbnails() {
        if (!thumbs || !thumbs->isVisible())
            return;
        const int page = view->current();
        const QScrollBar *v = thumbs->verticalScrollBar();
        if (thumbs->pageTop(page) < v->value() ||
            thumbs->pageTop(page) + thumbs->pageHeight() > v->value() + thumbs->viewport()->height())
            thumbs->scrollToPage(page);
        thumbs->viewport()->update();
    }
    void paintThumbnailMark(QPainter &p, int page, QPointF at, double k) {
        const QRectF sheet(at, QSizeF(doc.pageWidthMm * k, doc.pageHeightMm * k));
        if (page == view->current()) {
            p.setPen(QPen(w->palette().color(QPalette::Highlight), 3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(sheet.adjusted(-2, -2, 2, 2));
        }
        const QString number = QString::number(page + 1);
        QRectF label = p.fontMetrics().boundingRect(number).adjusted(-4, -1, 4, 1);
        label.moveCenter(QPointF(sheet.center().x(), sheet.bottom() - label.height()));
        p.fillRect(label, QColor(0, 0, 0, 150));
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, number);
    }

    // The keys of a document viewer (the reference's table of them). Fields
    // that edit text keep Home and End; Escape is keyPressEvent's.
    void addShortcuts() {
        auto key = [this](const QKeySequence &k, auto slot) {
            auto *s = new QShortcut(k, w);
            s->setContext(Qt::WindowShortcut);
            QObject::connect(s, &QShortcut::activated, w, slot);
        };
        key(QKeySequence(Qt::Key_PageDown), [this] { w->nextPage(); });
        key(QKeySequence(Qt::Key_PageUp), [this] { w->previousPage(); });
        key(QKeySequence(Qt::Key_Home), [this] { w->goToPage(1); });
        key(QKeySequence(Qt::Key_End), [this] { w->goToPage(w->pageCount()); });
        key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { w->goToPage(1); });
        key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { w->goToPage(w->pageCount()); });
        key(QKeySequence::Find, [this] {
            findEdit->setFocus(Qt::ShortcutFocusReason);
            findEdit->selectAll();
        });
        key(QKeySequence::FindNext, [this] { w->findNext(); });
        key(QKeySequence::FindPrevious, [this] { w->findPrevious(); });
        key(QKeySequence::ZoomIn, [this] { w->zoomIn(); });
        key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { w->zoomIn(); });
        key(QKeySequence::ZoomOut, [this] { w->zoomOut(); });
        key(QKeySequence(Qt::Key_F9), [this] { w->setThumbnailsShown(!thumbs->isVisible()); });
        if (engine.allowPrintFromPreview)
            key(QKeySequence::Print, [this] { w->print(); });
        key(QKeySequence::Save, [this] { w->save(); });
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

// The window's parts, each built by one function of Impl below.
PreviewWindow::PreviewWindow(const windows::Sheets &sheets, QWidget *parent)
    : QDialog(parent), d(std::make_unique<Impl>(sheets, this)) {
    setWindowTitle(d->engine.titlePreview);
    setModal(d->engine.previewModal);
    // A window of its own with the window manager's buttons, not a bare dialog.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    QToolBar *bar = d->makeToolBar();
    d->makePageView();
    d->makeThumbnails();
    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(d->thumbs);
    pages->addWidget(d->view, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addLayout(pages, 1);
    d->addShortcuts();

    d->percent = d->engine.previewZoomPercent > 0 ? d->engine.previewZoomPercent : 100;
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

void PreviewWindow::setThumbnailsShown(bool on) { d->showThumbnails(on); }
bool PreviewWindow::thumbnailsShown() const { return d->thumbs->isVisible(); }
QList<int> PreviewWindow::cachedThumbnails() const { return d->thumbs->cachedPages(); }

void PreviewWindow::keyPressEvent(QKeyEvent *e) {
    // Escape leaves a field (the search box, the page number, the zoom) for
    // the pages first, as document viewers do; from the pages it closes.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && focusWidget() &&
        focusWidget() != d->view && !d->view->isAncestorOf(focusWidget())) {
        d->view->setFocus(Qt::OtherFocusReason);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

QList<int> PreviewWindow::cachedPages() const { return d->view->cachedPages(); }
int PreviewWindow::pagesRendered() const { return d->view->rendered(); }
void PreviewWindow::setFirstPaintCallback(std::function<void()> cb) { d->firstPaint = std::move(cb); }

} // namespace pr::report::output
