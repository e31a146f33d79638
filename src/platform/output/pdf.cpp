// The PDF writer: objects, page content streams, embedded font subsets.
//
// NOTES ON THE DESIGN
//  1. One pass over the document first (serial): it finds the faces, the
//     glyphs each uses and the characters each glyph stands for, the pictures,
//     and numbers every object. After it nothing shared is changed, so the
//     pages can be turned into streams on any number of threads.
//  2. A page's stream depends on nothing but the page and the numbering of
//     pass 1; pages are written in page order. Hence the same bytes on one
//     thread and on many.
//  3. Glyphs are written by their ids in the font program (CIDToGIDMap
//     Identity); the subset keeps the ids (HarfBuzz retains them, the unused
//     ones empty), so a page's stream needs no knowledge of the subset.
//  4. A glyph's ToUnicode entry is the text it was shaped from. A glyph that
//     stands for different texts in different places (two characters drawn
//     alike) keeps its first mapping, and a run where it means something else
//     carries its text as ActualText, which text extraction prefers.
#include "platform/output/pdf.h"

#include "platform/common/cancel.h"
#include "platform/common/error.h"
#include "platform/settings/settings.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <hb-subset.h>
#include <libdeflate.h>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace pr::report::output::pdf {

namespace {

constexpr double kPtPerMm = 72 / 25.4;

void num(QByteArray &out, double v) { appendNumber(out, v); }

} // namespace

// Numbers with at most three decimals, no exponent, no trailing zeros: a
// thousandth of a point is far below what any device shows.
void appendNumber(QByteArray &out, double v) {
    if (!std::isfinite(v)) v = 0;
    const long long k = std::llround(v * 1000);
    char buf[32];
    char *e = buf + sizeof buf, *p = e;
    unsigned long long a = (unsigned long long)(k < 0 ? -k : k);
    unsigned f = unsigned(a % 1000);
    a /= 1000;
    if (f) {
        int digits = 3;
        while (f % 10 == 0) { f /= 10; --digits; }
        for (int i = 0; i < digits; ++i) { *--p = char('0' + f % 10); f /= 10; }
        *--p = '.';
    }
    do { *--p = char('0' + a % 10); a /= 10; } while (a);
    if (k < 0) *--p = '-';
    out.append(p, int(e - p));
    out += ' ';
}

namespace {

void integer(QByteArray &out, long long v) {
    out += QByteArray::number(v);
}

const char kHex[] = "0123456789ABCDEF";

void hex4(QByteArray &out, unsigned v) {
    const char b[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    out.append(b, 4);
}

// A text string as UTF-16BE hex with its byte-order mark.
QByteArray textString(QStringView s) {
    QByteArray out = "<FEFF";
    for (QChar c : s) hex4(out, c.unicode());
    out += '>';
    return out;
}

QByteArray pdfDate(const QDateTime &t) {
    const int off = t.offsetFromUtc();
    QByteArray s = "D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (off == 0) return s + 'Z';
    const int a = std::abs(off) / 60;
    return s + (off < 0 ? '-' : '+') + QByteArray::number(a / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(a % 60).rightJustified(2, '0') + '\'';
}

QString xmpEscape(QString s) {
    return s.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('>', QLatin1String("&gt;"));
}

// ---------------------------------------------------------------- caches

// A face's subset for one set of glyphs, compressed, with what describes it.
struct Subset {
    QByteArray program; // compressed FontFile2
    int programLength = 0;
    QByteArray cidSet;  // compressed
    QByteArray widths;  // the W array
    QByteArray tag;     // six letters naming the subset
    int level = -1;
};

struct SubsetKey {
    const FontFace *face; // faces live as long as the process: the address names one program
    std::vector<uint16_t> glyphs;
    int level;
    bool operator<(const SubsetKey &o) const {
        return std::tie(face, level, glyphs) < std::tie(o.face, o.level, o.glyphs);
    }
};

// Recently used subsets: a report printed again with the same glyphs embeds
// the same program without subsetting it again.
class SubsetCache {
public:
    static constexpr size_t kMax = 32;
    std::shared_ptr<const Subset> find(const SubsetKey &k) {
        std::lock_guard lock(m_);
        auto it = map_.find(k);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return it->second.first;
    }
    void put(const SubsetKey &k, std::shared_ptr<const Subset> s) {
        std::lock_guard lock(m_);
        if (map_.count(k)) return;
        order_.push_front(k);
        map_.emplace(k, std::make_pair(std::move(s), order_.begin()));
        while (map_.size() > kMax) {
            map_.erase(order_.back());
            order_.pop_back();
        }
    }
    size_t size() {
        std::lock_guard lock(m_);
        return map_.size();
    }

private:
    std::mutex m_;
    std::list<SubsetKey> order_;
    std::map<SubsetKey, std::pair<std::shared_ptr<const Subset>, std::list<SubsetKey>::iterator>> map_;
};

SubsetCache &subsets() {
    static SubsetCache c;
    return c;
}

std::shared_ptr<const Subset> makeSubset(const FontFace &face, const std::vector<uint16_t> &glyphs, int level) {
    SubsetKey key{&face, glyphs, level};
    if (auto s = subsets().find(key)) return s;
    auto out = std::make_shared<Subset>();
    hb_subset_input_t *in = hb_subset_input_create_or_fail();
    if (!in) throw EngineError(QStringLiteral("Not enough memory to embed the font \"%1\"").arg(face.postscriptName()));
    for (uint16_t g : glyphs) hb_set_add(hb_subset_input_glyph_set(in), g);
    hb_set_clear(hb_subset_input_unicode_set(in));
    hb_subset_input_set_flags(in, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                      HB_SUBSET_FLAGS_DESUBROUTINIZE);
    // What a PDF viewer does not read: the glyphs are already shaped.
    hb_set_t *drop = hb_subset_input_set(in, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *t : {"GSUB", "GPOS", "GDEF", "kern", "gasp", "hdmx", "LTSH", "VDMX", "DSIG", "vhea", "vmtx"})
        hb_set_add(drop, hb_tag_from_string(t, 4));
    for (uint32_t t : face.unusedTables()) hb_set_add(drop, t);
    hb_face_t *sub = hb_subset_or_fail(face.hbFace(), in);
    hb_subset_input_destroy(in);
    if (!sub) throw EngineError(QStringLiteral("The font \"%1\" cannot be embedded: its subset failed").arg(face.postscriptName()));
    hb_blob_t *blob = hb_face_reference_blob(sub);
    unsigned size = 0;
    const char *data = hb_blob_get_data(blob, &size);
    out->program = deflate(data, size, level);
    out->programLength = int(size);
    out->level = level;
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    if (size == 0) throw EngineError(QStringLiteral("The font \"%1\" cannot be embedded: its subset is empty").arg(face.postscriptName()));

    QByteArray bits(glyphs.back() / 8 + 1, 0);
    for (uint16_t g : glyphs) bits[g / 8] = char(bits[g / 8] | (0x80 >> (g % 8)));
    out->cidSet = deflate(bits.constData(), size_t(bits.size()), level);

    const double k = 1000.0 / face.unitsPerEm();
    QByteArray &w = out->widths;
    w = "[";
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i;
        while (j + 1 < glyphs.size() && glyphs[j + 1] == glyphs[j] + 1) ++j;
        integer(w, glyphs[i]);
        w += '[';
        for (size_t g = i; g <= j; ++g) num(w, face.advance(glyphs[g]) * k);
        w += ']';
        i = j + 1;
    }
    w += ']';
    // The subset's name: the same glyphs give the same name.
    const QByteArray h = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(glyphs.data()), qsizetype(glyphs.size() * 2)) + face.postscriptName().toLatin1(),
        QCryptographicHash::Md5);
    for (int i = 0; i < 6; ++i) out->tag += char('A' + uint8_t(h[i]) % 26);
    subsets().put(key, out);
    return out;
}

QByteArray iccProfile() {
    static const QByteArray icc = [] {
        QFile f(QStringLiteral(":/qpdf/sRGB2014.icc")); // Qt's own sRGB profile (version 2, as PDF/A-1 wants)
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
        return QColorSpace(QColorSpace::SRgb).iccProfile();
    }();
    return icc;
}

// ---------------------------------------------------------------- the document pass

struct FaceUse {
    std::shared_ptr<FontFace> face;
    std::vector<QString> text;       // per glyph id: the characters it stands for
    std::vector<uint8_t> used;       // per glyph id
    int obj = 0;                     // first of its six objects
};

struct PictureUse {
    int obj = 0;                   // the XObject
    bool form = false;
    double widthPt = 0, heightPt = 0; // the form's own size (its first use)
    QByteArray content;            // form: its paths
    std::vector<QImage> images;    // form: images it draws; image: the one
    int firstImageObj = 0;         // form: the objects of `images`
};

class Writer {
public:
    Writer(const Document &doc, const Options &o, const Sink &sink) : doc_(doc), opt_(o), sink_(sink) {
        level_ = std::clamp(o.level, 0, 9);
    }

    void run(const PageProgress &progress) {
        plan();
        header();
        writePages(progress);
        writeFonts();
        writePictures();
        finish();
    }

private:
    // ---- pass 1
    void plan() {
        next_ = opt_.pdfA ? 7 : 5;
        faceOfFont_.assign(doc_.fonts.size(), -1);
        pictureSlot_.assign(doc_.pictures.size(), -1);
        // A bit per text for each font used: a long report has hundreds of
        // thousands of texts, and a hash set of them would cost tens of MB.
        std::vector<std::vector<bool>> seen(doc_.fonts.size());
        for (const Page &page : doc_.pages)
            for (const Primitive &p : page.prims) {
                if (p.kind == PrimKind::Text) {
                    if (p.font >= doc_.fonts.size() || p.ref >= doc_.strings.size()) continue;
                    const uint64_t key = (uint64_t(p.font) << 32) | p.ref;
                    std::vector<bool> &inFont = seen[p.font];
                    if (inFont.empty()) inFont.resize(doc_.strings.size());
                    if (!inFont[p.ref]) {
                        inFont[p.ref] = true;
                        mapRun(p.font, p.ref, key);
                    }
                } else if (p.kind == PrimKind::Picture && p.ref < doc_.pictures.size()) {
                    if (pictureSlot_[p.ref] < 0) {
                        pictureSlot_[p.ref] = int(pictures_.size());
                        pictures_.push_back(planPicture(doc_.pictures[p.ref], p));
                    }
                }
            }
        for (FaceUse &f : faces_) {
            f.obj = next_;
            next_ += opt_.pdfA ? 6 : 5;
        }
        for (PictureUse &u : pictures_) {
            u.obj = next_++;
            if (u.form) {
                u.firstImageObj = next_;
                next_ += int(u.images.size());
            }
        }
        firstPageObj_ = next_;
        next_ += 2 * int(doc_.pages.size());
        offsets_.assign(size_t(next_), 0);
    }

    int faceOf(uint16_t font) {
        int &slot = faceOfFont_[font];
        if (slot < 0) slot = faceOf(metricsFor(doc_.fonts[font]).face);
        return slot;
    }

    void mapRun(uint16_t font, uint32_t ref, uint64_t key) {
        FaceUse &f = faces_[size_t(faceOf(font))];
        if (!mapGlyphs(f, doc_.glyphs(font, ref), doc_.strings[ref])) actualText_.insert(key);
    }

    // Marks the run's glyphs used and records the characters each stands for;
    // false when one of them already stands for other characters, or for
    // none alone (the run then needs ActualText).
    static bool mapGlyphs(FaceUse &f, const GlyphSpan &run, const QString &s) {
        if (run.simple) { // the face knows each glyph's character
            for (size_t i = 0; i < run.size(); ++i) f.used[run.glyph(i)] = 1;
            return true;
        }
        const FontFace &face = *f.face;
        bool plain = true;
        for (size_t i = 0; i < run.size(); ++i) {
            const uint16_t g = run.glyph(i);
            if (g >= f.used.size()) continue;
            f.used[g] = 1;
            const int from = run.cluster(i);
            if (i > 0 && run.cluster(i - 1) == from) { plain = false; continue; } // a second glyph of one cluster
            int to = int(run.textLength);
            for (size_t j = i + 1; j < run.size(); ++j)
                if (run.cluster(j) != from) { to = std::max<int>(from, run.cluster(j)); break; }
            const QStringView piece = QStringView(s).mid(from, to - from);
            if (piece.isEmpty()) { plain = false; continue; }
            if (const char16_t c = face.glyphChar(g)) {
                plain = plain && piece.size() == 1 && piece[0] == QChar(c);
                continue;
            }
            QString &t = f.text[g];
            if (t.isEmpty()) t = piece.toString();
            else if (t != piece) plain = false;
        }
        return plain;
    }

    int faceOf(const std::shared_ptr<FontFace> &face) {
        for (size_t i = 0; i < faces_.size(); ++i)
            if (faces_[i].face == face) return int(i);
        FaceUse u;
        u.face = face;
        u.text.resize(size_t(face->glyphCount()));
        u.used.assign(size_t(face->glyphCount()), 0);
        u.used[0] = 1; // .notdef is always in a subset
        faces_.push_back(std::move(u));
        return int(faces_.size() - 1);
    }

    // A text of a vector picture, in the stream's y-down space: shaped in the
    // picture's font, its glyphs taken into the document's fonts.
    void vectorText(QByteArray &out, const QFont &font, double size, double width, const QString &text,
                    const QTransform &t, QPointF at, QColor colour) {
        const std::shared_ptr<FontFace> face = faceFor(font);
        const int fi = faceOf(face);
        FaceUse &f = faces_[size_t(fi)];
        const std::shared_ptr<const GlyphRun> run = face->shapeWhole(text);
        const bool plain = mapGlyphs(f, *run, text);
        if (!plain) out += "/Span<</ActualText" + textString(text) + ">>BDC\n";
        out += "BT\n/F" + QByteArray::number(fi) + ' ';
        num(out, size);
        out += "Tf\n";
        // Spaced to the width the picture was laid out with.
        const double natural = double(run->width) * size / face->unitsPerEm();
        num(out, width > 0 && run->size() > 1 ? (width - natural) / double(run->size() - 1) : 0);
        out += "Tc\n";
        num(out, colour.redF());
        num(out, colour.greenF());
        num(out, colour.blueF());
        out += "rg\n";
        const QPointF o = t.map(at);
        num(out, t.m11());
        num(out, t.m12());
        num(out, -t.m21());
        num(out, -t.m22());
        num(out, o.x());
        num(out, o.y());
        out += "Tm\n[<";
        const double k = 1000.0 / face->unitsPerEm();
        for (size_t i = 0; i < run->size(); ++i) {
            hex4(out, run->glyph(i));
            const double adj = (face->advance(run->glyph(i)) - run->advance(i)) * k;
            if (std::abs(adj) >= 0.0005 && i + 1 < run->size()) {
                out += '>';
                num(out, adj);
                out.chop(1);
                out += '<';
            }
        }
        out += ">]TJ\nET\n";
        if (!plain) out += "EMC\n";
    }

    PictureUse planPicture(const Picture &pic, const Primitive &p) {
        PictureUse u;
        if (!pic.image.isNull()) {
            u.images.push_back(pic.image);
            return u;
        }
        u.form = true;
        u.widthPt = std::max(1.0, double(p.w) * kPtPerMm);
        u.heightPt = std::max(1.0, double(p.h) * kPtPerMm);
        // Images inside a form are its own resources /Im0, /Im1...
        u.content = vectorContent(pic, u.widthPt, u.heightPt, u.images,
                                  [this](QByteArray &out, const QFont &font, double size, double width, const QString &text,
                                         const QTransform &t, QPointF at, QColor colour) {
                                      vectorText(out, font, size, width, text, t, at, colour);
                                  });
        return u;
    }

    // ---- output
    void out(const QByteArray &b) {
        buf_ += b;
        if (buf_.size() >= (16 << 10)) flush(); // the sink buffers for the disk
    }
    void flush() {
        if (buf_.isEmpty()) return;
        sink_(buf_.constData(), size_t(buf_.size()));
        written_ += buf_.size();
        buf_.clear();
    }
    long long pos() const { return written_ + buf_.size(); }
    void beginObj(int n) {
        offsets_[size_t(n)] = pos();
        out(QByteArray::number(n) + " 0 obj\n");
    }
    void obj(int n, const QByteArray &body) {
        beginObj(n);
        out(body + "\nendobj\n");
    }
    // A stream object; `filtered` says `data` is deflated already.
    void stream(int n, QByteArray dict, const QByteArray &data, bool filtered) {
        beginObj(n);
        dict += "/Length " + QByteArray::number(data.size());
        if (filtered) dict += "/Filter/FlateDecode";
        out("<<" + dict + ">>\nstream\n");
        out(data);
        out("\nendstream\nendobj\n");
    }
    void compressedStream(int n, const QByteArray &dict, const QByteArray &data) {
        if (level_ == 0) stream(n, dict, data, false);
        else stream(n, dict, deflate(data.constData(), size_t(data.size()), level_), true);
    }

    void header() { out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

    // ---- pages
    QByteArray pageContent(size_t index) const;

    void writePages(const PageProgress &progress) {
        const size_t n = doc_.pages.size();
        unsigned threads = opt_.threads > 0 ? unsigned(opt_.threads) : std::max(1u, std::thread::hardware_concurrency());
        threads = unsigned(std::min<size_t>(threads, n));
        const auto writeOne = [&](size_t i, const QByteArray &content) {
            if (progress && !progress(int(i) + 1, int(n))) throw CancelledError();
            const int obj = firstPageObj_ + 2 * int(i);
            QByteArray d = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
            num(d, doc_.pageWidthMm * kPtPerMm);
            num(d, doc_.pageHeightMm * kPtPerMm);
            d.chop(1);
            d += "]/Resources 4 0 R/Contents " + QByteArray::number(obj + 1) + " 0 R>>";
            this->obj(obj, d);
            stream(obj + 1, {}, content, level_ > 0);
        };
        if (threads <= 1) {
            for (size_t i = 0; i < n; ++i) writeOne(i, pageContent(i));
            return;
        }
        // Workers take pages in order and stay at most `window` pages ahead
        // of the writer, so a long report is never all in memory.
        const size_t window = size_t(threads) * 4;
        std::vector<QByteArray> done(window);
        std::vector<uint8_t> ready(window, 0);
        std::mutex m;
        std::condition_variable toWork, toWrite; // workers wait for room, the writer for its next page
        size_t nextPage = 0, writtenPages = 0;
        bool stop = false;
        std::exception_ptr failure;
        const auto work = [&] {
            for (;;) {
                size_t i;
                {
                    std::unique_lock lock(m);
                    toWork.wait(lock, [&] { return stop || nextPage >= n || nextPage < writtenPages + window; });
                    if (stop || nextPage >= n) return;
                    i = nextPage++;
                }
                QByteArray c;
                try {
                    c = pageContent(i);
                } catch (...) {
                    std::lock_guard lock(m);
                    if (!failure) failure = std::current_exception();
                    stop = true;
                    toWork.notify_all();
                    toWrite.notify_one();
                    return;
                }
                std::lock_guard lock(m);
                done[i % window] = std::move(c);
                ready[i % window] = 1;
                toWrite.notify_one();
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        const auto halt = [&] {
            {
                std::lock_guard lock(m);
                stop = true;
            }
            toWork.notify_all();
            for (std::thread &t : pool) t.join();
        };
        try {
            for (size_t i = 0; i < n; ++i) {
                QByteArray c;
                {
                    std::unique_lock lock(m);
                    toWrite.wait(lock, [&] { return ready[i % window] || failure; });
                    if (failure) std::rethrow_exception(failure);
                    c = std::move(done[i % window]);
                    ready[i % window] = 0;
                    writtenPages = i + 1;
                }
                toWork.notify_one();
                writeOne(i, c);
            }
        } catch (...) {
            halt();
            throw;
        }
        halt();
    }

    // ---- fonts
    void writeFonts() {
        for (size_t fi = 0; fi < faces_.size(); ++fi) {
            const FaceUse &f = faces_[fi];
            const FontFace &face = *f.face;
            std::vector<uint16_t> glyphs;
            for (size_t g = 0; g < f.used.size(); ++g)
                if (f.used[g]) glyphs.push_back(uint16_t(g));
            const std::shared_ptr<const Subset> sub = makeSubset(face, glyphs, std::max(level_, 1));
            const QByteArray name = "/" + sub->tag + "+" + face.postscriptName().toLatin1();
            const int type0 = f.obj, cid = f.obj + 1, desc = f.obj + 2, file = f.obj + 3, tounicode = f.obj + 4;
            obj(type0, "<</Type/Font/Subtype/Type0/BaseFont" + name + "/Encoding/Identity-H/DescendantFonts[" +
                           QByteArray::number(cid) + " 0 R]/ToUnicode " + QByteArray::number(tounicode) + " 0 R>>");
            obj(cid, "<</Type/Font/Subtype/CIDFontType2/BaseFont" + name +
                         "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                         QByteArray::number(desc) + " 0 R/CIDToGIDMap/Identity/W" + sub->widths + ">>");
            const double k = 1000.0 / face.unitsPerEm();
            QByteArray d = "<</Type/FontDescriptor/FontName" + name + "/Flags ";
            int flags = 4; // symbolic: the glyphs are addressed by id, not by a standard encoding
            if (face.fixedPitch()) flags |= 1;
            if (face.serif()) flags |= 2;
            if (face.italicAngle() != 0) flags |= 64;
            d += QByteArray::number(flags) + "/FontBBox[";
            for (int i = 0; i < 4; ++i) num(d, face.bbox()[i] * k);
            d.chop(1);
            d += "]/ItalicAngle " + QByteArray::number(face.italicAngle()) + "/Ascent ";
            num(d, face.ascent() * k);
            d += "/Descent ";
            num(d, -face.descent() * k);
            d += "/CapHeight ";
            num(d, face.capHeight() * k);
            d += "/StemV ";
            num(d, 80 + (face.weight() > 500 ? 60 : 0));
            d += "/FontFile2 " + QByteArray::number(file) + " 0 R";
            if (opt_.pdfA) d += "/CIDSet " + QByteArray::number(f.obj + 5) + " 0 R";
            obj(desc, d + ">>");
            stream(file, "/Length1 " + QByteArray::number(sub->programLength), sub->program, true);
            compressedStream(tounicode, {}, toUnicode(f, glyphs));
            if (opt_.pdfA) stream(f.obj + 5, {}, sub->cidSet, true);
        }
    }

    static QByteArray toUnicode(const FaceUse &f, const std::vector<uint16_t> &glyphs) {
        QByteArray c = "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                       "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
        std::vector<uint16_t> mapped;
        for (uint16_t g : glyphs)
            if (f.face->glyphChar(g) || !f.text[g].isEmpty()) mapped.push_back(g);
        for (size_t i = 0; i < mapped.size(); i += 100) {
            const size_t end = std::min(mapped.size(), i + 100);
            c += QByteArray::number(qulonglong(end - i)) + " beginbfchar\n";
            for (size_t j = i; j < end; ++j) {
                c += '<';
                hex4(c, mapped[j]);
                c += "><";
                if (const char16_t ch = f.face->glyphChar(mapped[j])) hex4(c, ch);
                else for (QChar ch : f.text[mapped[j]]) hex4(c, ch.unicode());
                c += ">\n";
            }
            c += "endbfchar\n";
        }
        c += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
        return c;
    }

    // ---- pictures
    void writeImage(int n, const QImage &src) {
        QImage img = src;
        if (img.hasAlphaChannel()) {
            // No transparency in the file: the image is set onto the white sheet.
            QImage flat(img.size(), QImage::Format_RGB888);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, img);
            p.end();
            img = flat;
        } else {
            img = img.convertToFormat(QImage::Format_RGB888);
        }
        QByteArray raw;
        raw.reserve(img.width() * img.height() * 3);
        for (int y = 0; y < img.height(); ++y)
            raw.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 3);
        compressedStream(n, "/Type/XObject/Subtype/Image/Width " + QByteArray::number(img.width()) + "/Height " +
                                QByteArray::number(img.height()) + "/ColorSpace/DeviceRGB/BitsPerComponent 8",
                         raw);
    }

    void writePictures() {
        for (const PictureUse &u : pictures_) {
            if (!u.form) {
                writeImage(u.obj, u.images.front());
                continue;
            }
            QByteArray dict = "/Type/XObject/Subtype/Form/BBox[0 0 ";
            num(dict, u.widthPt);
            num(dict, u.heightPt);
            dict.chop(1);
            dict += "]/Matrix[1 0 0 -1 0 ";
            num(dict, u.heightPt);
            dict.chop(1);
            dict += "]/Resources<<";
            dict += fontResources();
            if (!u.images.empty()) {
                dict += "/XObject<<";
                for (size_t i = 0; i < u.images.size(); ++i)
                    dict += "/Im" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(u.firstImageObj + int(i)) + " 0 R";
                dict += ">>";
            }
            dict += ">>";
            compressedStream(u.obj, dict, u.content);
            for (size_t i = 0; i < u.images.size(); ++i) writeImage(u.firstImageObj + int(i), u.images[i]);
        }
    }

    QByteArray fontResources() const {
        if (faces_.empty()) return {};
        QByteArray d = "/Font<<";
        for (size_t i = 0; i < faces_.size(); ++i)
            d += "/F" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(faces_[i].obj) + " 0 R";
        return d + ">>";
    }

    // ---- the document's own objects
    void finish() {
        const QDateTime now = settings::Clock::now();
        QByteArray kids;
        for (size_t i = 0; i < doc_.pages.size(); ++i)
            kids += QByteArray::number(firstPageObj_ + 2 * int(i)) + " 0 R ";
        obj(2, "<</Type/Pages/Kids[" + kids.trimmed() + "]/Count " + QByteArray::number(qulonglong(doc_.pages.size())) + ">>");
        QByteArray info = "<</Title" + textString(doc_.title) + "/Creator(Printara)/Producer(Printara)/CreationDate(" +
                          pdfDate(now) + ")>>";
        obj(3, info);
        QByteArray res = "<</ProcSet[/PDF/Text/ImageB/ImageC]";
        res += fontResources();
        if (!pictures_.empty()) {
            res += "/XObject<<";
            for (size_t i = 0; i < pictures_.size(); ++i)
                res += "/P" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(pictures_[i].obj) + " 0 R";
            res += ">>";
        }
        obj(4, res + ">>");
        QByteArray catalog = "<</Type/Catalog/Pages 2 0 R";
        if (opt_.pdfA) {
            stream(5, "/Type/Metadata/Subtype/XML", xmp(now), false); // PDF/A-1: metadata stays readable as it is
            compressedStream(6, "/N 3", iccProfile());
            catalog += "/Metadata 5 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"
                       "/RegistryName(http://www.color.org)/Info(sRGB IEC61966-2.1)/DestOutputProfile 6 0 R>>]";
        }
        obj(1, catalog + ">>");

        const long long xref = pos();
        QByteArray x = "xref\n0 " + QByteArray::number(next_) + "\n0000000000 65535 f \n";
        for (int i = 1; i < next_; ++i) {
            x += QByteArray::number(offsets_[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
        }
        out(x);
        // The same document printed at the same moment gets the same identifier.
        QCryptographicHash h(QCryptographicHash::Md5);
        h.addData(doc_.title.toUtf8());
        h.addData(pdfDate(now));
        h.addData(QByteArray::number(xref));
        const QByteArray id = "<" + h.result().toHex().toUpper() + ">";
        out("trailer\n<</Size " + QByteArray::number(next_) + "/Root 1 0 R/Info 3 0 R/ID[" + id + id + "]>>\nstartxref\n" +
            QByteArray::number(xref) + "\n%%EOF\n");
        flush();
    }

    QByteArray xmp(const QDateTime &now) const {
        // With the offset written out, as the document information's date has it.
        const QString date = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
        const QString title = xmpEscape(doc_.title);
        return QStringLiteral(
                   "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                   "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                   "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                   "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
                   "</rdf:Description>\n"
                   "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                   "<pdf:Producer>Printara</pdf:Producer>\n"
                   "</rdf:Description>\n"
                   "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                   "<xmp:CreatorTool>Printara</xmp:CreatorTool>\n"
                   "<xmp:CreateDate>%2</xmp:CreateDate>\n"
                   "</rdf:Description>\n"
                   "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                   "<pdfaid:part>1</pdfaid:part>\n"
                   "<pdfaid:conformance>B</pdfaid:conformance>\n"
                   "</rdf:Description>\n"
                   "</rdf:RDF>\n"
                   "</x:xmpmeta>\n"
                   "<?xpacket end=\"w\"?>")
            .arg(title, date)
            .toUtf8();
    }

    const Document &doc_;
    Options opt_;
    const Sink &sink_;
    int level_ = 6;
    int next_ = 0, firstPageObj_ = 0;
    std::vector<long long> offsets_;
    QByteArray buf_;
    long long written_ = 0;
    std::vector<int> faceOfFont_, pictureSlot_;
    std::vector<FaceUse> faces_;
    std::vector<PictureUse> pictures_;
    std::unordered_set<uint64_t> actualText_;

    friend class PageWriter;
};

// One page's content stream (read-only over the writer's plan).
class PageWriter {
public:
    PageWriter(const Writer &w, const Page &page) : w_(w), page_(page) { out_.reserve(16384); }

    QByteArray run() {
        heightPt_ = w_.doc_.pageHeightMm * kPtPerMm;
        out_ += "0 w\n";
        for (const Primitive &p : page_.prims) {
            switch (p.kind) {
            case PrimKind::Text: text(p); break;
            case PrimKind::Line: line(p); break;
            case PrimKind::Rect: rect(p); break;
            case PrimKind::Picture: picture(p); break;
            case PrimKind::Placeholder: placeholder(p); break;
            }
        }
        endText();
        return out_;
    }

private:
    double X(double mm) const { return mm * kPtPerMm; }
    double Y(double mm) const { return heightPt_ - mm * kPtPerMm; }

    void beginText() {
        if (!inText_) { out_ += "BT\n"; inText_ = true; }
    }
    void endText() {
        if (inText_) { out_ += "ET\n"; inText_ = false; }
    }
    void colour(QRgb c, bool stroke) {
        int64_t &cur = stroke ? stroke_ : fill_;
        if (cur == int64_t(c & 0xffffff)) return;
        cur = int64_t(c & 0xffffff);
        num(out_, qRed(c) / 255.0);
        num(out_, qGreen(c) / 255.0);
        num(out_, qBlue(c) / 255.0);
        out_ += stroke ? "RG\n" : "rg\n";
    }
    void forgetState() { fill_ = stroke_ = -1; font_ = -1; size_ = -1; stretch_ = -1; }
    void rectPath(double xmm, double ymm, double wmm, double hmm) {
        num(out_, X(xmm));
        num(out_, Y(ymm + hmm));
        num(out_, wmm * kPtPerMm);
        num(out_, hmm * kPtPerMm);
        out_ += "re ";
    }

    void text(const Primitive &p) {
        const PlacedText t = placeText(w_.doc_, p);
        if (t.count == 0) return;
        const GlyphSpan &run = t.run;
        const FontSpec &spec = w_.doc_.fonts[p.font];
        const TextMetrics &m = metricsFor(spec);
        const int face = w_.faceOfFont_[p.font];
        if (face < 0) return;
        const FontFace &ff = *w_.faces_[size_t(face)].face;
        const double size = spec.sizePt > 0 ? spec.sizePt : 10;
        if (p.clip) {
            endText();
            out_ += "q ";
            rectPath(p.x, p.y - p.h, p.w, 3 * p.h);
            out_ += "W n\n";
        }
        beginText();
        if (face != font_ || size != size_) {
            out_ += "/F" + QByteArray::number(face) + ' ';
            num(out_, size);
            out_ += "Tf\n";
            font_ = face;
            size_ = size;
        }
        if (m.stretch != stretch_) {
            num(out_, m.stretch * 100);
            out_ += "Tz\n";
            stretch_ = m.stretch;
        }
        colour(spec.color, false);
        const uint64_t key = (uint64_t(p.font) << 32) | p.ref;
        const bool actual = w_.actualText_.count(key) > 0;
        if (actual) {
            const QString &s = w_.doc_.strings[p.ref];
            const int chars = t.count < run.size() ? run.cluster(t.count) : int(s.size());
            out_ += "/Span<</ActualText" + textString(QStringView(s).left(chars)) + ">>BDC\n";
        }
        const double k = 1000.0 / ff.unitsPerEm();
        const double perMm = kPtPerMm * 1000 / (size * m.stretch); // thousandths of text space per mm
        if (run.offsets.empty()) {
            out_ += "1 0 0 1 ";
            num(out_, X(t.xMm));
            num(out_, Y(t.baselineMm));
            out_ += "Tm\n";
            out_ += '[';
            bool open = false;
            size_t e = 0;
            // Adjustments in whole thousandths of the size (a few micrometres);
            // what rounding leaves is carried to the next, so it never adds up.
            double carry = 0;
            for (uint32_t i = 0; i < t.count; ++i) {
                if (!open) { out_ += '<'; open = true; }
                hex4(out_, run.glyph(i));
                double adj = (ff.advance(run.glyph(i)) - run.advance(i)) * k + carry;
                if (e < t.extras.size() && t.extras[e].first == i) adj -= t.extras[e++].second * perMm;
                const long long whole = std::llround(adj);
                carry = adj - double(whole);
                if (whole != 0 && i + 1 < t.count) {
                    out_ += '>';
                    open = false;
                    integer(out_, whole);
                }
            }
            if (open) out_ += '>';
            out_ += "]TJ\n";
        } else {
            // Marks placed by the font: each glyph at its own position.
            double x = 0;
            size_t e = 0;
            for (uint32_t i = 0; i < t.count; ++i) {
                const double gx = t.xMm + (x + run.offsets[2 * i]) * t.mmPerUnit;
                const double gy = t.baselineMm - run.offsets[2 * i + 1] * t.mmPerUnit / m.stretch;
                out_ += "1 0 0 1 ";
                num(out_, X(gx));
                num(out_, Y(gy));
                out_ += "Tm\n";
                out_ += '<';
                hex4(out_, run.glyph(i));
                out_ += ">Tj\n";
                x += run.advance(i);
                if (e < t.extras.size() && t.extras[e].first == i) x += t.extras[e++].second / t.mmPerUnit;
            }
        }
        if (actual) out_ += "EMC\n";
        if (p.clip) {
            endText();
            out_ += "Q\n";
            forgetState();
        }
    }

    void line(const Primitive &p) {
        endText();
        colour(p.penColor(), true);
        num(out_, X(p.x));
        num(out_, Y(p.y));
        out_ += "m ";
        num(out_, X(p.x + p.w));
        num(out_, Y(p.y + p.h));
        out_ += "l S\n";
    }

    void rect(const Primitive &p) {
        endText();
        colour(0xffffffff, false);
        colour(p.penColor(), true);
        rectPath(p.x, p.y, p.w, p.h);
        out_ += "B\n";
    }

    void placeholder(const Primitive &p) {
        endText();
        colour(qRgb(128, 128, 128), true);
        rectPath(p.x, p.y, p.w, p.h);
        out_ += "S ";
        num(out_, X(p.x));
        num(out_, Y(p.y));
        out_ += "m ";
        num(out_, X(p.x + p.w));
        num(out_, Y(p.y + p.h));
        out_ += "l ";
        num(out_, X(p.x + p.w));
        num(out_, Y(p.y));
        out_ += "m ";
        num(out_, X(p.x));
        num(out_, Y(p.y + p.h));
        out_ += "l S\n";
    }

    void picture(const Primitive &p) {
        if (p.ref >= w_.pictureSlot_.size() || w_.pictureSlot_[p.ref] < 0 || p.w <= 0 || p.h <= 0) return;
        const int slot = w_.pictureSlot_[p.ref];
        const PictureUse &u = w_.pictures_[size_t(slot)];
        endText();
        out_ += "q ";
        if (u.form) {
            rectPath(p.x, p.y, p.w, p.h);
            out_ += "W n ";
            // The form is drawn y-down from its top-left corner (its Matrix flips it).
            num(out_, p.w * kPtPerMm / u.widthPt);
            out_ += "0 0 ";
            num(out_, p.h * kPtPerMm / u.heightPt);
            num(out_, X(p.x));
            num(out_, Y(p.y + p.h));
        } else {
            num(out_, p.w * kPtPerMm);
            out_ += "0 0 ";
            num(out_, p.h * kPtPerMm);
            num(out_, X(p.x));
            num(out_, Y(p.y + p.h));
        }
        out_ += "cm /P" + QByteArray::number(slot) + " Do Q\n";
        forgetState();
    }

    const Writer &w_;
    const Page &page_;
    QByteArray out_;
    double heightPt_ = 0;
    bool inText_ = false;
    int64_t fill_ = 0, stroke_ = 0; // black is the initial colour
    int font_ = -1;
    double size_ = -1, stretch_ = 1;
};

QByteArray Writer::pageContent(size_t index) const {
    const QByteArray content = PageWriter(*this, doc_.pages[index]).run();
    return level_ > 0 ? deflate(content.constData(), size_t(content.size()), level_) : content;
}

} // namespace

QByteArray deflate(const char *data, size_t size, int level) {
    // One compressor per thread and level: allocating one costs more than a page.
    thread_local std::vector<std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>> compressors;
    level = std::clamp(level, 1, 12);
    if (compressors.empty())
        for (int i = 0; i <= 12; ++i) compressors.emplace_back(nullptr, libdeflate_free_compressor);
    auto &c = compressors[size_t(level)];
    if (!c) c.reset(libdeflate_alloc_compressor(level));
    if (!c) throw std::bad_alloc();
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c.get(), size)), Qt::Uninitialized);
    const size_t n = libdeflate_zlib_compress(c.get(), data, size, out.data(), size_t(out.size()));
    out.truncate(qsizetype(n));
    return out;
}

void write(const Document &doc, const Options &options, const Sink &sink, const PageProgress &progress) {
    Writer(doc, options, sink).run(progress);
}

CacheStats cacheStats() {
    CacheStats s;
    s.faces = loadedFaces();
    s.subsets = subsets().size();
    s.shapedTexts = cachedRunsTotal();
    return s;
}

} // namespace pr::report::output::pdf
