// The font objects of the PDF writer: for each face a Type 0 font over its
// TrueType program subset to the glyphs the document uses, the widths of
// those glyphs, and the ToUnicode map from each glyph to its characters.
#include "platform/output/pdf_writer.h"

#include "platform/common/error.h"

#include <QCryptographicHash>
#include <algorithm>
#include <hb-subset.h>
#include <list>
#include <map>
#include <mutex>

namespace pr::report::output::pdf {

namespace detail {

namespace {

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

// The face's program cut to `glyphs`, ids kept (the rest empty), without what
// a PDF viewer does not read.
QByteArray subsetProgram(const FontFace &face, const std::vector<uint16_t> &glyphs) {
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
    const QByteArray program(data, qsizetype(size));
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    if (size == 0) throw EngineError(QStringLiteral("The font \"%1\" cannot be embedded: its subset is empty").arg(face.postscriptName()));
    return program;
}

// The W array: runs of consecutive glyphs, each with its advances in
// thousandths of the size.
QByteArray widths(const FontFace &face, const std::vector<uint16_t> &glyphs) {
    const double k = 1000.0 / face.unitsPerEm();
    QByteArray w = "[";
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
    return w;
}

std::shared_ptr<const Subset> makeSubset(const FontFace &face, const std::vector<uint16_t> &glyphs, int level) {
    SubsetKey key{&face, glyphs, level};
    if (auto s = subsets().find(key)) return s;
    auto out = std::make_shared<Subset>();
    const QByteArray program = subsetProgram(face, glyphs);
    out->program = deflate(program.constData(), size_t(program.size()), level);
    out->programLength = int(program.size());
    out->level = level;
    QByteArray bits(glyphs.back() / 8 + 1, 0);
    for (uint16_t g : glyphs) bits[g / 8] = char(bits[g / 8] | (0x80 >> (g % 8)));
    out->cidSet = deflate(bits.constData(), size_t(bits.size()), level);
    out->widths = widths(face, glyphs);
    // The subset's name: the same glyphs give the same name.
    const QByteArray h = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char *>(glyphs.data()), qsizetype(glyphs.size() * 2)) + face.postscriptName().toLatin1(),
        QCryptographicHash::Md5);
    for (int i = 0; i < 6; ++i) out->tag += char('A' + uint8_t(h[i]) % 26);
    subsets().put(key, out);
    return out;
}

// The ToUnicode map of the glyphs: the character the face maps to a glyph,
// else the text it was shaped from (pass 1 kept the first).
QByteArray toUnicode(const FaceUse &f, const std::vector<uint16_t> &glyphs) {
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

// The descriptor's dictionary: the face's flags and measures in thousandths
// of the size.
QByteArray descriptor(const FontFace &face, const QByteArray &name, int file, int cidSet) {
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
    if (cidSet) d += "/CIDSet " + QByteArray::number(cidSet) + " 0 R";
    return d + ">>";
}

} // namespace

void writeFonts(File &file, const Plan &plan, bool pdfA) {
    for (const FaceUse &f : plan.faces) {
        const FontFace &face = *f.face;
        std::vector<uint16_t> glyphs;
        for (size_t g = 0; g < f.used.size(); ++g)
            if (f.used[g]) glyphs.push_back(uint16_t(g));
        const std::shared_ptr<const Subset> sub = makeSubset(face, glyphs, std::max(file.level(), 1));
        const QByteArray name = "/" + sub->tag + "+" + face.postscriptName().toLatin1();
        const int type0 = f.obj, cid = f.obj + 1, desc = f.obj + 2, program = f.obj + 3, tounicode = f.obj + 4;
        const int cidSet = pdfA ? f.obj + 5 : 0;
        file.obj(type0, "<</Type/Font/Subtype/Type0/BaseFont" + name + "/Encoding/Identity-H/DescendantFonts[" +
                            QByteArray::number(cid) + " 0 R]/ToUnicode " + QByteArray::number(tounicode) + " 0 R>>");
        file.obj(cid, "<</Type/Font/Subtype/CIDFontType2/BaseFont" + name +
                          "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " +
                          QByteArray::number(desc) + " 0 R/CIDToGIDMap/Identity/W" + sub->widths + ">>");
        file.obj(desc, descriptor(face, name, program, cidSet));
        file.stream(program, "/Length1 " + QByteArray::number(sub->programLength), sub->program, true);
        file.compressedStream(tounicode, {}, toUnicode(f, glyphs));
        if (cidSet) file.stream(cidSet, {}, sub->cidSet, true);
    }
}

} // namespace detail

CacheStats cacheStats() {
    CacheStats s;
    s.faces = loadedFaces();
    s.subsets = detail::subsets().size();
    s.shapedTexts = cachedRunsTotal();
    return s;
}

} // namespace pr::report::output::pdf
