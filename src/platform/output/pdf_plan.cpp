// Pass 1 of the PDF writer (serial): the faces the document draws with, the
// glyphs each uses and the characters each glyph stands for, the pictures,
// and the number of every object.
#include "platform/output/pdf_writer.h"

#include <algorithm>
#include <cmath>

namespace pr::report::output::pdf::detail {

namespace {

class Planner {
public:
    Planner(const Document &doc, bool pdfA) : doc_(doc), pdfA_(pdfA) {}

    Plan run() {
        p_.faceOfFont.assign(doc_.fonts.size(), -1);
        p_.pictureSlot.assign(doc_.pictures.size(), -1);
        // A bit per text for each font used: a long report has hundreds of
        // thousands of texts, and a hash set of them would cost tens of MB.
        std::vector<std::vector<bool>> seen(doc_.fonts.size());
        for (const Page &page : doc_.pages)
            for (const Primitive &prim : page.prims) {
                if (prim.kind == PrimKind::Text) {
                    if (prim.font >= doc_.fonts.size() || prim.ref >= doc_.strings.size()) continue;
                    std::vector<bool> &inFont = seen[prim.font];
                    if (inFont.empty()) inFont.resize(doc_.strings.size());
                    if (!inFont[prim.ref]) {
                        inFont[prim.ref] = true;
                        mapRun(prim.font, prim.ref);
                    }
                } else if (prim.kind == PrimKind::Picture && prim.ref < doc_.pictures.size()) {
                    if (p_.pictureSlot[prim.ref] < 0) {
                        p_.pictureSlot[prim.ref] = int(p_.pictures.size());
                        p_.pictures.push_back(planPicture(doc_.pictures[prim.ref], prim));
                    }
                }
            }
        number();
        return std::move(p_);
    }

private:
    // Object numbers: the document's own first, then each face's, each
    // picture's, each page's.
    void number() {
        int next = pdfA_ ? 7 : 5;
        for (FaceUse &f : p_.faces) {
            f.obj = next;
            next += pdfA_ ? 6 : 5;
        }
        for (PictureUse &u : p_.pictures) {
            u.obj = next++;
            if (u.form) {
                u.firstImageObj = next;
                next += int(u.images.size());
            }
        }
        p_.firstPageObj = next;
        p_.objects = next + 2 * int(doc_.pages.size());
    }

    int faceOf(uint16_t font) {
        int &slot = p_.faceOfFont[font];
        if (slot < 0) slot = faceOf(metricsFor(doc_.fonts[font]).face);
        return slot;
    }

    int faceOf(const std::shared_ptr<FontFace> &face) {
        for (size_t i = 0; i < p_.faces.size(); ++i)
            if (p_.faces[i].face == face) return int(i);
        FaceUse u;
        u.face = face;
        u.text.resize(size_t(face->glyphCount()));
        u.used.assign(size_t(face->glyphCount()), 0);
        u.used[0] = 1; // .notdef is always in a subset
        p_.faces.push_back(std::move(u));
        return int(p_.faces.size() - 1);
    }

    void mapRun(uint16_t font, uint32_t ref) {
        FaceUse &f = p_.faces[size_t(faceOf(font))];
        if (!mapGlyphs(f, doc_.glyphs(font, ref), doc_.strings[ref])) p_.actualText.insert(uint64_t(font) << 32 | ref);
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

    PictureUse planPicture(const Picture &pic, const Primitive &prim) {
        PictureUse u;
        if (!pic.image.isNull()) {
            u.images.push_back(pic.image);
            return u;
        }
        u.form = true;
        u.widthPt = std::max(1.0, double(prim.w) * kPtPerMm);
        u.heightPt = std::max(1.0, double(prim.h) * kPtPerMm);
        // Images inside a form are its own resources /Im0, /Im1...
        u.content = vectorContent(pic, u.widthPt, u.heightPt, u.images,
                                  [this](QByteArray &out, const QFont &font, double size, double width, const QString &text,
                                         const QTransform &t, QPointF at, QColor colour) {
                                      vectorText(out, font, size, width, text, t, at, colour);
                                  });
        return u;
    }

    // A text of a vector picture, in the stream's y-down space: shaped in the
    // picture's font, its glyphs taken into the document's fonts.
    void vectorText(QByteArray &out, const QFont &font, double size, double width, const QString &text,
                    const QTransform &t, QPointF at, QColor colour) {
        const std::shared_ptr<FontFace> face = faceFor(font);
        const int fi = faceOf(face);
        const std::shared_ptr<const GlyphRun> run = face->shapeWhole(text);
        const bool plain = mapGlyphs(p_.faces[size_t(fi)], *run, text);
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

    const Document &doc_;
    const bool pdfA_;
    Plan p_;
};

} // namespace

Plan makePlan(const Document &doc, bool pdfA) { return Planner(doc, pdfA).run(); }

} // namespace pr::report::output::pdf::detail
