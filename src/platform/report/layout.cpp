// Layout: template + data connections -> Document.
//
// NOTES ON THE DESIGN
//
// Layout runs in two steps per region, interleaved: a producer walks the
// region's bands over the data (headers, rows, details, footers) and turns
// each band print into an Instance: its elements evaluated against the current
// rows and placed relative to the band's top, with the band's printed height
// (designed height grown by its memos). A paginator takes instances one by one
// and decides the sheet and the vertical position, starting sheets, repeating
// bands and splitting instances as the region runs out of room.
//
// Invariants
//  1. Data is read only by the producer; the paginator never looks at a row.
//     So an instance split over sheets shows the values of the row it was made
//     from, and a band repeated on a continuation sheet shows what it showed
//     where it first printed.
//  2. Page numbers are not known while a text is evaluated (the instance's
//     sheet is decided afterwards, the sheet count at the very end), so texts
//     carry marks for them and are finished once, when the pages are assembled.
//     Nothing is laid out twice.
//  3. The page's own elements are evaluated once, before any band moves a row
//     (they show the first row of their views), and printed on every sheet.
//  4. Regions are independent. A region that never runs out of room prints the
//     same content on every sheet of the report; one that ran out prints its
//     sheets and nothing on sheets beyond them. The report has as many sheets
//     as its longest region, and at least one.
//  5. On a continuation sheet a region first prints the instances that are to
//     repeat (bands with the new-page occasion that came before the band that
//     did not fit: earlier bands of the region, the body headers of the data
//     bands being printed and, above a detail band, the master row), then goes
//     on with the instance that did not fit.
//  6. Fitting (per instance): it fits when its height is not more than the room
//     left. Otherwise, when its band already printed on this sheet or the room
//     is less than its designed height, it moves to a new sheet; else it is
//     split: what lies above the room prints here, the rest is a new instance
//     that continues at the top of the region on the next sheet. On a sheet
//     where the region has printed nothing but repeats, an instance is always
//     split, and placed whole (running past the region) when no split makes
//     progress, so layout always ends.
//  7. A detail band over rows that stand still (memory tables, custom
//     connections) finds a master row's details through a key index built on
//     its first use, so a register with N entries costs N lookups, not N
//     passes over the detail rows. Over a query, which an after-scroll handler
//     may re-read as the master moves, the rows are read one by one.
#include "platform/report/layout.h"

#include <QImage>
#include <QLocale>
#include <algorithm>
#include <unordered_map>
#include "platform/common/error.h"
#include "platform/report/memotext.h"
#include "platform/report/template.h"
#include "platform/display/svgpicture.h"
#include "platform/settings/settings.h"

namespace pr::report {

namespace {

constexpr double kEps = 1e-6;

struct Item {
    Primitive p;            // x on the sheet; y from the top of the instance
    int marked = -1;        // index into Instance::marked: text still carrying page marks
    int memo = -1;          // memo lines: number of their memo within the instance
    bool truncate = false;  // memo lines of a truncated memo
};

struct Ctx;

struct Instance {
    const Band *band = nullptr;
    double height = 0, designed = 0;
    std::vector<Item> items;
    std::vector<QString> marked;
    // Not owned: the producer holds the context while its instances are placed.
    // Owning it would make a cycle (the context's repeats hold instances) that
    // is never freed.
    const Ctx *ctx = nullptr;
};
using InstanceP = std::shared_ptr<const Instance>;

// What a continuation sheet repeats, by nesting level (invariant 5).
struct Ctx {
    std::shared_ptr<Ctx> parent;
    std::vector<InstanceP> repeats;
};

struct SheetOut {
    std::vector<Primitive> prims;
    std::vector<std::pair<size_t, QString>> marks; // prim index, text with marks
};

bool hasMarks(QStringView s) {
    for (QChar c : s)
        if (c == kCurrentPageMark || c == kTotalPagesMark) return true;
    return false;
}

bool isNumeric(const QVariant &v);

bool keysEqual(const QVariant &a, const QVariant &b) {
    if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull()) return false;
    if (isNumeric(a) && isNumeric(b)) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

bool isNumeric(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default: return false;
    }
}

// Detail rows of one detail band by key, for connections whose rows stand
// still. Keys are all numbers or all texts (else the band reads the rows one
// by one), so comparing numbers as numbers and texts as texts accepts exactly
// the rows keysEqual accepts. One sorted array of keys beside their rows, in
// data order within a key, searched by bisection: a few bytes per detail row.
struct KeyIndex {
    bool built = false, usable = false, numeric = false;
    std::vector<double> numbers; // numeric index: keys, ascending (NaN left out: it equals nothing)
    std::vector<QString> texts;  // text index: keys, ascending (they share the rows' text)
    std::vector<int> rows;       // row of each key
    int lastRow = -1;            // the connection's last row: the index path ends past it, as reading does

    struct Span {
        const int *first = nullptr;
        size_t count = 0;
        bool empty() const { return count == 0; }
        size_t size() const { return count; }
        int operator[](size_t i) const { return first[i]; }
    };
    template <class V, class K> Span find(const V &keys, const K &k) const {
        const auto [lo, hi] = std::equal_range(keys.begin(), keys.end(), k);
        return {rows.data() + (lo - keys.begin()), size_t(hi - lo)};
    }
};

class Layouter;

// Pagination of one region (invariants 4 to 6).
// A region holds only the sheet it is filling; a finished sheet goes straight
// into the document's page of that number, so the display list exists once.
class RegionRun {
public:
    RegionRun(const Region &r, Layouter &L, int bandCount) : r_(r), L_(L), lastPrinted_(size_t(bandCount), -1) {}
    void place(InstanceP inst);
    bool overflowed() const { return sheet_ > 0; }
    // The sheet being filled; after the last band, the region's last (or only) sheet.
    int sheet() const { return sheet_; }
    SheetOut &current() { return cur_; }

private:
    void emitInstance(const Instance &inst);
    void newSheet(const Ctx *ctx);
    std::pair<std::shared_ptr<Instance>, std::shared_ptr<Instance>> split(const Instance &inst, double at) const;

    const Region &r_;
    Layouter &L_;
    SheetOut cur_;
    int sheet_ = 0;
    std::vector<int> lastPrinted_; // per band index: last sheet it printed on
    double y_ = 0;
    int placedAfterRepeats_ = 0;
};

struct ElemRT {
    BoundExpression expr;
    uint16_t font = 0;
    WidthCache *wc = nullptr;
    int picture = -1;              // bitmap: picture index, -1 placeholder
    DataConnection *conn = nullptr; // metafile
    bool fieldOk = false;
};

struct Cancelled {};

class Layouter {
public:
    Layouter(const LayoutInput &in, Document &doc) : in_(in), t_(*in.tpl), doc_(doc) {}
    ~Layouter() {
        // Reached with an exception in flight: give the data sets back, quietly.
        for (auto it = begun_.rbegin(); it != begun_.rend(); ++it) try { (*it)->endRead(); } catch (...) {}
    }
    void run();
    // Appends a region's sheet to page `s`, which starts (when new) with what
    // every sheet repeats: the page elements and the one-sheet regions before.
    void addSheet(size_t s, const SheetOut &out);
    void reached(int sheet) {
        if (sheet <= sheetsReached_) return;
        sheetsReached_ = sheet;
        progress_.sheet = sheet;
        tell();
    }
    void tell() {
        if (in_.progress && !in_.progress(progress_)) throw Cancelled{};
    }

private:
    void bind();
    std::vector<Element> clipToPrintable(const std::vector<Element> &els, const std::vector<ElemRT> &rts) const;
    void bindElements(const std::vector<Element> &els, std::vector<ElemRT> &out, DataView *bandView);
    WidthCache *cacheFor(uint16_t font);
    std::shared_ptr<Instance> make(const std::vector<Element> &els, std::vector<ElemRT> &rt, double xOff, double designed, bool grows);
    // The text is s.mid(from, length); length -1: all of s.
    void textItem(Instance &inst, const Element &e, const ElemRT &rt, double xOff, const QString &s, double y, bool last,
                  int memo, int from = 0, int length = -1);
    void runBand(RegionRun &run, const Band *b, const std::shared_ptr<Ctx> &ctx);
    void runData(RegionRun &run, const Band *b, const std::shared_ptr<Ctx> &parent, const QVariant *masterKey);
    // Rows of detail band `b` matching `key` in data order; nullopt: read them one by one.
    std::optional<KeyIndex::Span> indexedRows(const Band *b, DataConnection *conn, const QVariant &key);
    std::shared_ptr<Instance> makeBand(const Band *b, const std::shared_ptr<Ctx> &ctx, double xOff) {
        auto inst = make(b->elements, bandRT_[size_t(b->index)], xOff, b->height, true);
        inst->band = b;
        inst->ctx = ctx.get();
        return inst;
    }

    const LayoutInput &in_;
    const Template &t_;
    Document &doc_;
    std::unordered_map<const DataView *, DataConnection *> conns_;
    std::vector<DataConnection *> begun_;
    std::vector<std::unique_ptr<WidthCache>> caches_; // by font index
    std::vector<std::vector<ElemRT>> bandRT_;
    std::vector<ElemRT> pageRT_;
    std::unordered_map<QString, int> bitmaps_; // file name -> picture index (-1 none)
    std::vector<KeyIndex> keyIndex_;           // by band index
    double regionLeft_ = 0;
    struct Mark { size_t page, idx; QString text; };
    std::vector<Mark> marks_;   // texts whose page marks are finished at the end
    SheetOut carry_;            // what every new sheet starts with
    int sheetsReached_ = 0;
    const Band *main_ = nullptr; // the band whose rows the progress counts
    LayoutInput::Progress progress_;
};

// ---------------------------------------------------------------- binding

WidthCache *Layouter::cacheFor(uint16_t font) {
    if (caches_.size() <= font) caches_.resize(size_t(font) + 1);
    if (!caches_[font]) caches_[font] = std::make_unique<WidthCache>(doc_.fonts[font]);
    return caches_[font].get();
}

// A view is opened unless the only parts that read it are data bands whose
// view was detached (and their elements): a detached band's query is not run.
static bool viewRead(const Template &t, const DataView *v) {
    bool detachedUse = false;
    auto readsIn = [&](const std::vector<Element> &els) {
        for (const Element &e : els) {
            if (e.view == v) return true;
            for (const ExprItem &it : e.expr.items())
                if (it.kind == ExprItem::ViewField && t.findDataView(it.a) == v) return true;
        }
        return false;
    };
    if (readsIn(t.page.elements)) return true;
    for (const Region &r : t.page.regions)
        for (const auto &b : r.bands) {
            if (b->viewDetached) {
                detachedUse |= b->view == v;
                continue;
            }
            if (b->view == v || readsIn(b->elements)) return true;
        }
    return !detachedUse;
}

void Layouter::bind() {
    for (const auto &v : t_.views) {
        DataConnection *c = in_.findConnection ? in_.findConnection(v->connectionName) : nullptr;
        if (!c)
            throw EngineError(QStringLiteral("Template \"%1\": data view \"%2\" names the unknown connection \"%3\"")
                                  .arg(t_.name, v->name, v->connectionName));
        conns_[v.get()] = c;
        if (!viewRead(t_, v.get())) continue;
        if (std::find(begun_.begin(), begun_.end(), c) == begun_.end()) {
            c->beginRead();
            begun_.push_back(c);
        }
    }
    for (DataConnection *c : begun_) c->first();

    bindElements(t_.page.elements, pageRT_, nullptr);
    bandRT_.resize(size_t(t_.bandCount()));
    for (const Region &r : t_.page.regions)
        for (const auto &b : r.bands) bindElements(b->elements, bandRT_[size_t(b->index)], b->view);
}

void Layouter::bindElements(const std::vector<Element> &els, std::vector<ElemRT> &out, DataView *) {
    const settings::Settings &st = settings::current();
    const QDateTime start = in_.start.isValid() ? in_.start : settings::Clock::now();
    const QString df = st.regional.shortDate.isEmpty() ? QLocale::system().dateFormat(QLocale::ShortFormat) : st.regional.shortDate;
    const QString tf = st.regional.shortTime.isEmpty() ? QLocale::system().timeFormat(QLocale::ShortFormat) : st.regional.shortTime;
    BindContext ctx;
    ctx.param = in_.param;
    ctx.findView = [this](const QString &n) { return t_.findDataView(n); };
    ctx.connOf = [this](const DataView *v) -> DataConnection * {
        auto it = conns_.find(v);
        return it == conns_.end() ? nullptr : it->second;
    };
    ctx.dateShort = st.regional.locale.toString(start, df);
    ctx.timeShort = st.regional.locale.toString(start, tf);
    out.clear();
    out.reserve(els.size());
    for (const Element &e : els) {
        ElemRT rt;
        switch (e.kind) {
        case ElementKind::Text:
        case ElementKind::Memo:
            rt.font = doc_.internFont(e.font);
            rt.wc = cacheFor(rt.font);
            break;
        case ElementKind::DataText:
        case ElementKind::DataMemo:
            ctx.ownView = e.view;
            rt.expr = BoundExpression(e.expr, ctx);
            rt.font = doc_.internFont(e.font);
            rt.wc = cacheFor(rt.font);
            break;
        case ElementKind::Bitmap: {
            // The picture's file name is the value of its file-link parameter at print time.
            const QString file = in_.param ? in_.param(e.fileLink) : QString();
            auto it = bitmaps_.find(file);
            if (it == bitmaps_.end()) {
                int idx = -1;
                if (!file.isEmpty()) {
                    QImage img;
                    if (img.load(file) && !img.isNull()) {
                        Picture p;
                        p.image = img;
                        idx = int(doc_.addPicture(std::move(p)));
                    }
                }
                it = bitmaps_.emplace(file, idx).first;
            }
            rt.picture = it->second;
            break;
        }
        case ElementKind::MetaFile: {
            auto it = conns_.find(e.view);
            rt.conn = it == conns_.end() ? nullptr : it->second;
            rt.fieldOk = rt.conn && rt.conn->hasField(e.field);
            break;
        }
        default: break;
        }
        out.push_back(std::move(rt));
    }
}

// Page elements reaching closer to a sheet edge than the device's unprintable
// margin plus 0.01 in have that edge moved inward: the box shrinks, and a text
// keeps its placement rule within the smaller box. Each edge is held to its
// own side, so a box lying wholly in a margin collapses onto the limit (a rule
// there moves to the first line the device can print).
std::vector<Element> Layouter::clipToPrintable(const std::vector<Element> &els, const std::vector<ElemRT> &rts) const {
    constexpr double kGap = 0.254;
    const LayoutInput::Margins &m = *in_.unprintableMm;
    const double minL = m.left + kGap, minT = m.top + kGap;
    const double maxR = doc_.pageWidthMm - m.right - kGap, maxB = doc_.pageHeightMm - m.bottom - kGap;
    std::vector<Element> out;
    out.reserve(els.size());
    for (size_t k = 0; k < els.size(); ++k) {
        Element e = els[k];
        const bool singleLine = e.kind == ElementKind::Text || e.kind == ElementKind::DataText;
        const double h = singleLine ? rts[k].wc->lineHeight() : e.height;
        const double l = std::max(e.left, minL), t = std::max(e.top, minT);
        const double r = std::min(e.left + e.width, maxR), b = std::min(e.top + h, maxB);
        e.left = l;
        e.top = t;
        e.width = std::max(0.0, r - l);
        if (!singleLine) e.height = std::max(0.0, b - t);
        out.push_back(std::move(e));
    }
    return out;
}

// ---------------------------------------------------------------- instances

namespace {

// A line far longer than any sheet is wide keeps only the characters that can
// show: those in its box when the box cuts it, else those on the sheet. So a
// host's megabyte-long caption costs the page what it shows, not a megabyte
// of glyphs drawn out of sight. Shorter lines are never touched.
constexpr int kLongLine = 1024;
constexpr double kSlackMm = 10; // kerning and the glyphs' own overhang at the cut

void keepVisible(const QString &s, int &from, int &length, const TextMetrics &m, Align align, double boxX,
                 double boxW, bool clipped, double sheetW) {
    if (length <= kLongLine)
        return;
    const QStringView line = QStringView(s).mid(from, length);
    const std::vector<double> adv = m.advancesMm(line);
    std::vector<double> at(adv.size() + 1, 0.0); // where each unit starts, from the line's start
    for (size_t i = 0; i < adv.size(); ++i)
        at[i + 1] = at[i] + adv[i];
    const double total = at.back();
    // Where the line starts, relative to its box, as the renderer places it.
    const double start = align == Align::Right ? boxW - total : align == Align::Center ? (boxW - total) / 2 : 0;
    // What can show, relative to the line's start.
    const double lo = (clipped ? 0 : -boxX) - kSlackMm - start, hi = (clipped ? boxW : sheetW - boxX) + kSlackMm - start;
    const auto firstEndingAfter = [&](double x) { // the first unit that ends past x
        return int(std::upper_bound(at.begin() + 1, at.end(), x) - (at.begin() + 1));
    };
    int first = 0, last = length;
    if (align == Align::Right) {
        first = firstEndingAfter(lo); // placed by its right end: the end stays
    } else if (align == Align::Center) {
        // Placed by its middle: as much kept on either side of the middle unit.
        int middle = firstEndingAfter(total / 2); // the unit boundary nearest the middle
        if (middle < length && at[size_t(middle) + 1] - total / 2 < total / 2 - at[size_t(middle)])
            ++middle;
        const int half = std::max(middle - firstEndingAfter(lo), firstEndingAfter(hi) + 1 - middle);
        first = std::max(0, middle - half);
        last = std::min(length, middle + half);
    } else {
        last = std::min(length, firstEndingAfter(hi) + 1); // placed by its start: the start stays
    }
    if (first > 0 && first < length && line[first].isLowSurrogate())
        --first;
    if (last < length && line[last - 1].isHighSurrogate())
        ++last;
    from += first;
    length = last - first;
}

} // namespace

void Layouter::textItem(Instance &inst, const Element &e, const ElemRT &rt, double xOff, const QString &s, double y,
                        bool last, int memo, int from, int length) {
    Item it;
    it.p.kind = PrimKind::Text;
    it.p.align = e.align;
    it.p.lastLine = last;
    it.p.font = rt.font;
    it.p.x = float(xOff + e.left);
    it.p.y = float(y);
    it.p.w = float(e.width);
    it.p.h = float(rt.wc->lineHeight());
    it.memo = memo;
    it.truncate = e.truncate && e.isMemo();
    if (length < 0) length = int(s.size()) - from;
    keepVisible(s, from, length, metricsFor(doc_.fonts[rt.font]), e.align, xOff + e.left, e.width, e.truncate,
                doc_.pageWidthMm);
    const bool truncated = e.truncate && !e.isMemo();
    if (hasMarks(QStringView(s).mid(from, length))) {
        it.marked = int(inst.marked.size());
        inst.marked.push_back(s.mid(from, length));
        it.p.clip = truncated; // its width is known only when the page numbers are
    } else {
        it.p.ref = doc_.internPiece(s, from, length);
        // Measuring is shaping: the glyphs measured here are the ones printed.
        const double width = double(doc_.glyphs(rt.font, it.p.ref).width) * metricsFor(doc_.fonts[rt.font]).mmPerUnit;
        // A text that fits its box needs no cut (and no clip path in a PDF).
        it.p.clip = truncated && width > e.width + kEps;
    }
    inst.items.push_back(it);
}

std::shared_ptr<Instance> Layouter::make(const std::vector<Element> &els, std::vector<ElemRT> &rts, double xOff,
                                         double designed, bool grows) {
    auto inst = std::make_shared<Instance>();
    inst->items.reserve(els.size() + 4);
    double extra = 0;
    int memoNo = 0;
    for (size_t k = 0; k < els.size(); ++k) {
        const Element &e = els[k];
        ElemRT &rt = rts[k];
        auto graphic = [&](PrimKind kind, double w, double h) {
            Item it;
            it.p.kind = kind;
            it.p.x = float(xOff + e.left);
            it.p.y = float(e.top);
            it.p.w = float(w);
            it.p.h = float(h);
            inst->items.push_back(it);
            return &inst->items.back();
        };
        switch (e.kind) {
        case ElementKind::Text: textItem(*inst, e, rt, xOff, e.text, e.top, true, -1); break;
        case ElementKind::DataText: textItem(*inst, e, rt, xOff, rt.expr.evaluate(), e.top, true, -1); break;
        case ElementKind::Memo:
        case ElementKind::DataMemo: {
            const QString text = e.kind == ElementKind::Memo ? e.text : rt.expr.evaluate();
            QString plain;
            const std::vector<WrappedLine> lines = wrapText(text, e.width, *rt.wc, &plain);
            const double lh = rt.wc->lineHeight();
            size_t count = lines.size();
            if (!grows) {
                // A memo that cannot grow prints the lines whose baseline lies in its box.
                count = 0;
                while (count < lines.size() && double(count) * lh + rt.wc->ascent() <= e.height + 0.05) ++count;
            } else {
                extra = std::max(extra, double(lines.size()) * lh - e.height);
            }
            const int memo = memoNo++;
            for (size_t i = 0; i < count; ++i)
                textItem(*inst, e, rt, xOff, plain, e.top + double(i) * lh, lines[i].paragraphEnd, memo, lines[i].from,
                         lines[i].length);
            break;
        }
        case ElementKind::Line: graphic(PrimKind::Line, e.width, e.height); break;
        case ElementKind::HLine: graphic(PrimKind::Line, e.width, 0); break;
        case ElementKind::VLine: graphic(PrimKind::Line, 0, e.height); break;
        case ElementKind::Box: graphic(PrimKind::Rect, e.width, e.height); break;
        case ElementKind::Bitmap:
            if (rt.picture >= 0) graphic(PrimKind::Picture, e.width, e.height)->p.ref = uint32_t(rt.picture);
            else graphic(PrimKind::Placeholder, e.width, e.height);
            break;
        case ElementKind::MetaFile: {
            if (!rt.fieldOk || rt.conn->eof()) break;
            Picture pic;
            double aspect = 0;
            if (!pictureFromValue(rt.conn->value(e.field), &pic, &aspect) || aspect <= 0) break;
            // The picture keeps the element's width; its height follows the picture.
            const uint32_t ref = doc_.addPicture(std::move(pic));
            graphic(PrimKind::Picture, e.width, e.width * aspect)->p.ref = ref;
            break;
        }
        }
    }
    inst->designed = designed;
    inst->height = designed + std::max(0.0, extra);
    return inst;
}

// ---------------------------------------------------------------- producer

void Layouter::runBand(RegionRun &run, const Band *b, const std::shared_ptr<Ctx> &ctx) {
    if (!b->occFirst && !b->occNewPage) return;
    auto inst = makeBand(b, ctx, regionLeft_);
    if (b->occFirst) run.place(inst);
    if (b->occNewPage) ctx->repeats.push_back(inst);
}

std::optional<KeyIndex::Span> Layouter::indexedRows(const Band *b, DataConnection *conn, const QVariant &key) {
    if (!conn->stableRows()) return std::nullopt;
    if (keyIndex_.size() <= size_t(b->index)) keyIndex_.resize(size_t(t_.bandCount()));
    KeyIndex &ix = keyIndex_[size_t(b->index)];
    if (!ix.built) {
        ix.built = true;
        bool sawNumber = false, sawText = false;
        std::vector<std::pair<double, int>> numbers;
        std::vector<std::pair<QString, int>> texts;
        for (conn->first(); !conn->eof(); conn->next()) {
            ix.lastRow = conn->position();
            const QVariant v = conn->value(b->detailKey);
            if (!v.isValid() || v.isNull()) continue;
            (isNumeric(v) ? sawNumber : sawText) = true;
            if (sawNumber && sawText) break;
            if (sawNumber) {
                const double d = v.toDouble();
                if (d == d) numbers.emplace_back(d + 0.0, conn->position()); // + 0.0: -0 and 0 are one key
            } else {
                texts.emplace_back(v.toString(), conn->position());
            }
        }
        ix.usable = !(sawNumber && sawText);
        ix.numeric = sawNumber;
        if (ix.usable) {
            // Rows were read in data order; a stable sort keeps it within a key.
            auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
            std::stable_sort(numbers.begin(), numbers.end(), byKey);
            std::stable_sort(texts.begin(), texts.end(), byKey);
            ix.rows.reserve(numbers.size() + texts.size());
            ix.numbers.reserve(numbers.size());
            ix.texts.reserve(texts.size());
            for (const auto &[k, row] : numbers) ix.numbers.push_back(k), ix.rows.push_back(row);
            for (auto &[k, row] : texts) ix.texts.push_back(std::move(k)), ix.rows.push_back(row);
        }
    }
    if (!ix.usable || !key.isValid() || key.isNull()) return ix.usable ? std::optional(KeyIndex::Span{}) : std::nullopt;
    if (ix.rows.empty()) return KeyIndex::Span{};
    if (isNumeric(key) != ix.numeric) return std::nullopt;
    if (!ix.numeric) return ix.find(ix.texts, key.toString());
    const double d = key.toDouble();
    if (d != d) return KeyIndex::Span{};
    return ix.find(ix.numbers, d + 0.0);
}

void Layouter::runData(RegionRun &run, const Band *b, const std::shared_ptr<Ctx> &parent, const QVariant *masterKey) {
    if (b->viewDetached) return; // prints nothing of its group
    DataConnection *conn = conns_.at(b->view);
    auto matches = [&] { return !masterKey || keysEqual(conn->value(b->detailKey), *masterKey); };
    // The band's rows: those the key index names, else every row that matches.
    const std::optional<KeyIndex::Span> rows = masterKey ? indexedRows(b, conn, *masterKey) : std::nullopt;
    size_t at = 0;
    // Past the band's rows the connection stands at its end on both paths, so
    // a footer reads the same whichever way the rows were found.
    auto toEnd = [&] {
        const int last = keyIndex_[size_t(b->index)].lastRow;
        if (last < 0) return false;
        conn->seek(last);
        conn->next();
        return false;
    };
    auto toFirst = [&] {
        if (rows) {
            if (rows->empty()) return toEnd();
            conn->seek((*rows)[at = 0]);
            return true;
        }
        conn->first();
        while (!conn->eof() && !matches()) conn->next();
        return !conn->eof();
    };
    auto toNext = [&] {
        if (rows) {
            if (++at >= rows->size()) return toEnd();
            conn->seek((*rows)[at]);
            return true;
        }
        conn->next();
        while (!conn->eof() && !matches()) conn->next();
        return !conn->eof();
    };
    const bool counted = b == main_;
    if (!toFirst()) return; // an empty data band prints nothing of its group
    auto ctx = std::make_shared<Ctx>();
    ctx->parent = parent;
    for (const Band *h : b->headers) runBand(run, h, ctx);
    do {
        if (counted) {
            ++progress_.row;
            tell();
        }
        auto inst = makeBand(b, ctx, regionLeft_);
        run.place(inst);
        if (!b->details.empty()) {
            auto rowCtx = std::make_shared<Ctx>();
            rowCtx->parent = ctx;
            if (b->occNewPage) rowCtx->repeats.push_back(inst);
            for (const Band *d : b->details) {
                if (d->masterKey.isEmpty()) {
                    runData(run, d, rowCtx, nullptr);
                } else {
                    const QVariant key = conn->value(d->masterKey);
                    runData(run, d, rowCtx, &key);
                }
            }
        }
    } while (toNext());
    for (const Band *f : b->footers) runBand(run, f, ctx);
}

// ---------------------------------------------------------------- paginator

void RegionRun::emitInstance(const Instance &inst) {
    SheetOut &out = cur_;
    const float dy = float(r_.top + y_);
    for (const Item &it : inst.items) {
        Primitive p = it.p;
        p.y += dy;
        if (it.marked >= 0) out.marks.emplace_back(out.prims.size(), inst.marked[size_t(it.marked)]);
        out.prims.push_back(p);
    }
    y_ += inst.height;
    if (inst.band) lastPrinted_[size_t(inst.band->index)] = sheet_;
}

void RegionRun::newSheet(const Ctx *ctx) {
    L_.addSheet(size_t(sheet_), cur_);
    cur_.prims.clear(); // the buffer is kept for the next sheet
    cur_.marks.clear();
    ++sheet_;
    L_.reached(sheet_ + 1);
    y_ = 0;
    std::vector<const Ctx *> chain;
    for (const Ctx *c = ctx; c; c = c->parent.get()) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const InstanceP &rep : (*it)->repeats) emitInstance(*rep);
    placedAfterRepeats_ = 0;
}

std::pair<std::shared_ptr<Instance>, std::shared_ptr<Instance>> RegionRun::split(const Instance &inst, double at) const {
    auto a = std::make_shared<Instance>(), b = std::make_shared<Instance>();
    a->band = b->band = inst.band;
    a->ctx = b->ctx = inst.ctx;
    a->designed = b->designed = inst.designed;
    a->height = at;
    std::vector<char> memoInFirst;
    auto copyItem = [&](Instance &to, Item it, float y) {
        it.p.y = y;
        if (it.marked >= 0) {
            const int idx = int(to.marked.size());
            to.marked.push_back(inst.marked[size_t(it.marked)]);
            it.marked = idx;
        }
        to.items.push_back(it);
    };
    // Memo lines that continue: the first of them goes to the top of the rest.
    std::vector<float> memoShift;
    double bottom = 0;
    double lift = 0; // how far the rest of a memo moved up beyond the split line
    for (const Item &it : inst.items) {
        const bool textual = it.p.kind == PrimKind::Text;
        const bool first = textual ? it.p.y + it.p.h <= at + 1e-4 : it.p.y < at - 1e-4;
        if (it.memo >= 0 && size_t(it.memo) >= memoInFirst.size()) {
            memoInFirst.resize(size_t(it.memo) + 1, 0);
            memoShift.resize(size_t(it.memo) + 1, NAN);
        }
        if (first) {
            if (it.memo >= 0) memoInFirst[size_t(it.memo)] = 1;
            copyItem(*a, it, it.p.y);
            continue;
        }
        float y = float(it.p.y - at);
        if (it.memo >= 0) {
            if (it.truncate && memoInFirst[size_t(it.memo)]) continue; // a truncated memo drops its remainder
            float &shift = memoShift[size_t(it.memo)];
            if (std::isnan(shift)) {
                shift = memoInFirst[size_t(it.memo)] || y < 0 ? -y : 0;
                lift = std::max(lift, double(shift));
            }
            y += shift;
        }
        else if (textual && y < 0) {
            y = 0; // a text cut by the split line starts the rest, not above the region
        }
        copyItem(*b, it, y);
        if (textual) bottom = std::max(bottom, double(y + it.p.h));
    }
    // The rest of the band below a memo follows the memo's remaining lines.
    b->height = std::max(inst.height - at + lift, bottom);
    return {a, b};
}

void RegionRun::place(InstanceP inst) {
    for (;;) {
        const double room = r_.height - y_;
        if (inst->height <= room + kEps) {
            emitInstance(*inst);
            ++placedAfterRepeats_;
            return;
        }
        const bool fresh = placedAfterRepeats_ == 0;
        const bool printedHere = inst->band && lastPrinted_[size_t(inst->band->index)] == sheet_;
        const bool canSplit = room + kEps >= inst->designed;
        if (!fresh && (printedHere || !canSplit)) {
            newSheet(inst->ctx);
            continue;
        }
        auto [a, b] = split(*inst, std::max(room, 0.0));
        if (fresh && a->items.empty() && b->height >= inst->height - kEps) {
            emitInstance(*inst); // taller than the region and nothing to split off: runs past it
            ++placedAfterRepeats_;
            return;
        }
        emitInstance(*a);
        ++placedAfterRepeats_;
        newSheet(inst->ctx);
        inst = b;
    }
}

// ---------------------------------------------------------------- run

void Layouter::addSheet(size_t s, const SheetOut &out) {
    while (doc_.pages.size() <= s) {
        doc_.pages.emplace_back();
        const size_t page = doc_.pages.size() - 1;
        doc_.pages.back().prims = carry_.prims;
        for (const auto &[idx, text] : carry_.marks) marks_.push_back({page, idx, text});
    }
    std::vector<Primitive> &prims = doc_.pages[s].prims;
    const size_t base = prims.size();
    // Exact room: growing by doubling would leave a page's worth of slack on every sheet.
    if (prims.capacity() < base + out.prims.size()) {
        std::vector<Primitive> grown;
        grown.reserve(base + out.prims.size());
        grown.insert(grown.end(), prims.begin(), prims.end());
        prims.swap(grown);
    }
    prims.insert(prims.end(), out.prims.begin(), out.prims.end());
    for (const auto &[idx, text] : out.marks) marks_.push_back({s, base + idx, text});
}

void Layouter::run() {
    bind();
    // The progress counts the rows of the first data band no other band
    // controls, known from here on: the data sets are open.
    for (const Region &r : t_.page.regions)
        for (const Band *b : r.topLevel)
            if (!main_ && b->isData() && !b->viewDetached) main_ = b;
    if (main_) {
        const DataConnection *c = conns_.at(main_->view);
        progress_.rows = std::max(0, c->rowCount());
        progress_.documents = c->documentRows;
    }
    reached(1);
    std::shared_ptr<Instance> pageInst;
    if (t_.page.clipMargins && in_.unprintableMm) {
        pageInst = make(clipToPrintable(t_.page.elements, pageRT_), pageRT_, 0, 0, false);
    } else {
        pageInst = make(t_.page.elements, pageRT_, 0, 0, false);
    }

    for (const Item &it : pageInst->items) {
        if (it.marked >= 0) carry_.marks.emplace_back(carry_.prims.size(), pageInst->marked[size_t(it.marked)]);
        carry_.prims.push_back(it.p);
    }
    addSheet(0, SheetOut{});
    for (const Region &r : t_.page.regions) {
        RegionRun run(r, *this, t_.bandCount());
        regionLeft_ = r.left;
        auto root = std::make_shared<Ctx>();
        for (const Band *b : r.topLevel) {
            if (b->isData()) runData(run, b, root, nullptr);
            else runBand(run, b, root);
        }
        if (run.overflowed()) {
            addSheet(size_t(run.sheet()), run.current());
            continue;
        }
        // A region that stayed on one sheet prints it on every sheet of the report.
        SheetOut &one = run.current();
        for (size_t s = 0; s < doc_.pages.size(); ++s) addSheet(s, one);
        for (const auto &[idx, text] : one.marks) carry_.marks.emplace_back(carry_.prims.size() + idx, text);
        carry_.prims.insert(carry_.prims.end(), one.prims.begin(), one.prims.end());
    }

    // Page marks are finished once the sheet count is known, in page order.
    const size_t total = doc_.pages.size();
    const QString tot = QString::number(total);
    std::stable_sort(marks_.begin(), marks_.end(),
                     [](const Mark &a, const Mark &b) { return a.page != b.page ? a.page < b.page : a.idx < b.idx; });
    for (Mark &m : marks_) {
        m.text.replace(kCurrentPageMark, QString::number(m.page + 1)).replace(kTotalPagesMark, tot);
        Primitive &p = doc_.pages[m.page].prims[m.idx];
        p.ref = doc_.internString(m.text);
        doc_.glyphs(p.font, p.ref);
    }
    marks_ = {};
    reached(int(total));

    // Normal end: give the data sets back now, so a failure there is reported.
    std::vector<DataConnection *> begun;
    begun.swap(begun_);
    for (auto it = begun.rbegin(); it != begun.rend(); ++it) (*it)->endRead();
}

} // namespace

// ---------------------------------------------------------------- pictures

bool pictureFromValue(const QVariant &v, Picture *out, double *aspect) {
    if (!v.isValid() || v.isNull()) return false;
    *out = Picture{};
    if (v.metaType() == QMetaType::fromType<std::shared_ptr<QPicture>>()) {
        auto pic = v.value<std::shared_ptr<QPicture>>();
        if (!pic || pic->boundingRect().isEmpty()) return false;
        out->vector = std::move(pic);
    } else if (v.metaType() == QMetaType::fromType<QImage>()) {
        const QImage img = v.value<QImage>();
        if (img.isNull()) return false;
        out->image = img;
    } else if (v.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = v.toByteArray();
        if (bytes.isEmpty()) return false;
        const QByteArray head = bytes.left(512).trimmed();
        if (head.startsWith("<?xml") || head.startsWith("<svg") || head.contains("<svg")) {
            if (!svg::isValid(bytes)) return false;
            out->svg = bytes;
        } else if (bytes.startsWith("QPIC")) {
            auto pic = std::make_shared<QPicture>();
            pic->setData(bytes.constData(), uint(bytes.size()));
            if (pic->boundingRect().isEmpty()) return false;
            out->vector = std::move(pic);
        } else {
            QImage img;
            if (!img.loadFromData(bytes) || img.isNull()) return false;
            out->image = img;
        }
    } else {
        return false;
    }
    *aspect = out->aspect();
    return *aspect > 0;
}

std::unique_ptr<Document> layoutReport(const LayoutInput &in) {
    if (!in.tpl) throw EngineError(QStringLiteral("No template to lay out"));
    const Template &t = *in.tpl;
    auto doc = std::make_unique<Document>();
    doc->title = t.name;
    doc->paperCode = t.paperCode;
    doc->pageWidthMm = t.pageWidth;
    doc->pageHeightMm = t.pageHeight;
    doc->orientation = t.orientation;
    try {
        Layouter(in, *doc).run();
    } catch (const Cancelled &) {
        return nullptr;
    }
    return doc;
}

} // namespace pr::report
