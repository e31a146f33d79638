// Interning, picture aspect, a text's glyphs and where they go on the sheet.
#include "platform/display/document.h"

#include "platform/display/svgpicture.h"

namespace pr::report {

uint16_t Document::internFont(const FontSpec &f) {
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == f)
            return uint16_t(i);
    fonts.push_back(f);
    return uint16_t(fonts.size() - 1);
}

uint32_t Document::internPiece(const QString &text, int from, int length) {
    return strings.intern(QStringView(text).mid(from, length));
}

uint32_t Document::addPicture(Picture p) {
    pictures.push_back(std::move(p));
    return uint32_t(pictures.size() - 1);
}

double Picture::aspect() const {
    QSizeF size;
    if (!image.isNull())
        size = image.size();
    else if (vector)
        size = vector->boundingRect().size();
    else if (!svg.isEmpty())
        size = svg::naturalSize(svg);
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    return size.height() / size.width();
}

GlyphSpan Document::glyphs(uint16_t font, uint32_t ref) const {
    GlyphSpan out;
    if (glyphs_.find(font, ref, strings, out)) return out;
    if (font >= fonts.size() || ref >= strings.size()) return out;
    FontFace &face = *metricsFor(fonts[font]).face;
    const std::shared_ptr<const GlyphRun> run = face.shape(strings[ref]);
    return glyphs_.add(font, ref, strings, *run, face.advances());
}

Document::Footprint Document::footprint() const {
    Footprint f;
    for (const Page &p : pages) f.primitives += p.prims.capacity() * sizeof(Primitive) + sizeof(Page);
    f.texts = strings.bytes();
    f.glyphRuns = glyphs_.bytes();
    return f;
}

PlacedText placeText(const Document &doc, const Primitive &prim) {
    PlacedText out;
    if (prim.ref >= doc.strings.size() || prim.font >= doc.fonts.size())
        return out;
    const TextMetrics &m = metricsFor(doc.fonts[prim.font]);
    out.run = doc.glyphs(prim.font, prim.ref);
    const GlyphSpan &run = out.run;
    out.mmPerUnit = m.mmPerUnit;
    out.baselineMm = prim.y + m.ascentMm;
    out.count = uint32_t(run.size());
    out.xMm = prim.x;
    const double width = double(run.width) * m.mmPerUnit;
    if (prim.align == Align::Center) {
        out.xMm = prim.x + (prim.w - width) / 2;
    } else if (prim.align == Align::Right) {
        out.xMm = prim.x + prim.w - width;
    } else if (prim.align == Align::Justify && !prim.lastLine) {
        // The gaps between words are stretched so the line fills its box;
        // blanks at its end are not drawn.
        const QString s = doc.strings[prim.ref];
        int end = int(s.size());
        while (end > 0 && s.at(end - 1).isSpace())
            --end;
        int begin = 0;
        while (begin < end && s.at(begin).isSpace())
            ++begin;
        std::vector<int> wordStarts; // of the second and later words
        for (int i = begin; i < end; ++i)
            if (i > begin && !s.at(i).isSpace() && s.at(i - 1).isSpace())
                wordStarts.push_back(i);
        int64_t natural = 0;
        uint32_t count = 0;
        for (; count < run.size() && run.cluster(count) < end; ++count)
            natural += run.advance(count);
        out.count = count;
        const double room = prim.w - double(natural) * m.mmPerUnit;
        if (wordStarts.empty() || room <= 0)
            return out;
        const double extra = room / double(wordStarts.size());
        size_t w = 0;
        for (uint32_t g = 0; g + 1 < count && w < wordStarts.size(); ++g)
            if (run.cluster(g + 1) >= wordStarts[w] && run.cluster(g) < wordStarts[w]) {
                const size_t first = w;
                while (w < wordStarts.size() && wordStarts[w] <= run.cluster(g + 1)) ++w;
                out.extras.emplace_back(g, extra * double(w - first));
            }
    }
    return out;
}

} // namespace pr::report
