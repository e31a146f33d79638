// A page's content stream, and the picture XObjects pages draw.
//
// The stream is plain operators in points, y up from the sheet's bottom-left
// corner; the graphics state the stream last set (font, size, stretch,
// colours) is remembered so that a run of texts in one font sets it once.
#include "platform/output/pdf_writer.h"

#include <QPainter>
#include <cmath>

namespace pr::report::output::pdf {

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

namespace detail {

namespace {

const char kHex[] = "0123456789ABCDEF";

} // namespace

void hex4(QByteArray &out, unsigned v) {
    const char b[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    out.append(b, 4);
}

QByteArray textString(QStringView s) {
    QByteArray out = "<FEFF";
    for (QChar c : s) hex4(out, c.unicode());
    out += '>';
    return out;
}

namespace {

// One page's content stream (read-only over the plan).
class PageWriter {
public:
    PageWriter(const Document &doc, const Plan &plan, const Page &page) : doc_(doc), plan_(plan), page_(page) {
        out_.reserve(16384);
    }

    QByteArray run() {
        heightPt_ = doc_.pageHeightMm * kPtPerMm;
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
        const PlacedText t = placeText(doc_, p);
        if (t.count == 0) return;
        const GlyphSpan &run = t.run;
        const FontSpec &spec = doc_.fonts[p.font];
        const TextMetrics &m = metricsFor(spec);
        const int face = plan_.faceOfFont[p.font];
        if (face < 0) return;
        const FontFace &ff = *plan_.faces[size_t(face)].face;
        const double size = spec.sizePt > 0 ? spec.sizePt : 10;
        if (p.clip) {
            endText();
            out_ += "q ";
            rectPath(p.x, p.y - p.h, p.w, 3 * p.h);
            out_ += "W n\n";
        }
        beginText();
        textState(face, size, m.stretch);
        colour(spec.color, false);
        const uint64_t key = (uint64_t(p.font) << 32) | p.ref;
        const bool actual = plan_.actualText.count(key) > 0;
        if (actual) {
            const QString &s = doc_.strings[p.ref];
            const int chars = t.count < run.size() ? run.cluster(t.count) : int(s.size());
            out_ += "/Span<</ActualText" + textString(QStringView(s).left(chars)) + ">>BDC\n";
        }
        if (run.offsets.empty()) glyphArray(t, ff, kPtPerMm * 1000 / (size * m.stretch));
        else placedGlyphs(t, m.stretch);
        if (actual) out_ += "EMC\n";
        if (p.clip) {
            endText();
            out_ += "Q\n";
            forgetState();
        }
    }

    void textState(int face, double size, double stretch) {
        if (face != font_ || size != size_) {
            out_ += "/F" + QByteArray::number(face) + ' ';
            num(out_, size);
            out_ += "Tf\n";
            font_ = face;
            size_ = size;
        }
        if (stretch != stretch_) {
            num(out_, stretch * 100);
            out_ += "Tz\n";
            stretch_ = stretch;
        }
    }

    // The run as one TJ array from its first glyph's origin: each glyph moved
    // from the face's advance to the shaped one, plus a justified line's gaps.
    // `perMm`: thousandths of text space per millimetre.
    void glyphArray(const PlacedText &t, const FontFace &ff, double perMm) {
        const GlyphSpan &run = t.run;
        const double k = 1000.0 / ff.unitsPerEm();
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
    }

    // Marks placed by the font: each glyph at its own position.
    void placedGlyphs(const PlacedText &t, double stretch) {
        const GlyphSpan &run = t.run;
        double x = 0;
        size_t e = 0;
        for (uint32_t i = 0; i < t.count; ++i) {
            const double gx = t.xMm + (x + run.offsets[2 * i]) * t.mmPerUnit;
            const double gy = t.baselineMm - run.offsets[2 * i + 1] * t.mmPerUnit / stretch;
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

    // A straight path from (x1, y1) to (x2, y2), in millimetres, then `op`.
    void segment(double x1, double y1, double x2, double y2, const char *op) {
        num(out_, X(x1));
        num(out_, Y(y1));
        out_ += "m ";
        num(out_, X(x2));
        num(out_, Y(y2));
        out_ += op;
    }

    void line(const Primitive &p) {
        endText();
        colour(p.penColor(), true);
        segment(p.x, p.y, p.x + p.w, p.y + p.h, "l S\n");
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
        segment(p.x, p.y, p.x + p.w, p.y + p.h, "l ");
        segment(p.x + p.w, p.y, p.x, p.y + p.h, "l S\n");
    }

    void picture(const Primitive &p) {
        if (p.ref >= plan_.pictureSlot.size() || plan_.pictureSlot[p.ref] < 0 || p.w <= 0 || p.h <= 0) return;
        const int slot = plan_.pictureSlot[p.ref];
        const PictureUse &u = plan_.pictures[size_t(slot)];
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

    const Document &doc_;
    const Plan &plan_;
    const Page &page_;
    QByteArray out_;
    double heightPt_ = 0;
    bool inText_ = false;
    int64_t fill_ = 0, stroke_ = 0; // black is the initial colour
    int font_ = -1;
    double size_ = -1, stretch_ = 1;
};

} // namespace

QByteArray pageContent(const Document &doc, const Plan &plan, const Page &page) {
    return PageWriter(doc, plan, page).run();
}

namespace {

void writeImage(File &file, int n, const QImage &src) {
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
    file.compressedStream(n, "/Type/XObject/Subtype/Image/Width " + QByteArray::number(img.width()) + "/Height " +
                                 QByteArray::number(img.height()) + "/ColorSpace/DeviceRGB/BitsPerComponent 8",
                          raw);
}

} // namespace

void writePictures(File &file, const Plan &plan) {
    for (const PictureUse &u : plan.pictures) {
        if (!u.form) {
            writeImage(file, u.obj, u.images.front());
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
        dict += fontResources(plan);
        if (!u.images.empty()) {
            dict += "/XObject<<";
            for (size_t i = 0; i < u.images.size(); ++i)
                dict += "/Im" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(u.firstImageObj + int(i)) + " 0 R";
            dict += ">>";
        }
        dict += ">>";
        file.compressedStream(u.obj, dict, u.content);
        for (size_t i = 0; i < u.images.size(); ++i) writeImage(file, u.firstImageObj + int(i), u.images[i]);
    }
}

} // namespace detail

} // namespace pr::report::output::pdf
