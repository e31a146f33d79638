#pragma once
// Text shaping, done once per text: the layout measures a text by shaping it,
// and the glyphs it measured are the glyphs every output draws (the QPainter
// replay and the PDF writer alike), so no output shapes a second time and what
// layout decided is what prints.
//
// A FontFace is one installed font program (the file Qt resolved for a QFont),
// loaded once per process and kept with its HarfBuzz face and the shaped texts
// seen in it. Shaping works in the font's own units, so one shaped text serves
// every size of the face.
//
// Ligatures are switched off: the documents these reports replace were set
// without them, and a glyph that stands for one character keeps the text of an
// archived PDF searchable letter by letter. Kerning stays on within words; a
// text of several words is set word by word (see shapePieces).
#include <QByteArray>
#include <QHashFunctions>
#include <QFont>
#include <QRawFont>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

struct hb_face_t;
struct hb_font_t;
struct hb_blob_t;

namespace pr::report {

// The glyphs of one shaped text, in font units.
// Kept compact: a document holds one per text it prints.
struct GlyphRun {
    std::vector<uint32_t> packed;   // per glyph: its id, and its shaped advance (kerning applied) above
    std::vector<uint16_t> clusters; // per glyph, the index in the text of the first character it was
                                    // shaped from; empty when glyph i comes from character i
    std::vector<int32_t> offsets;   // pairs (dx, dy) per glyph; empty when all are zero
    int64_t width = 0;              // sum of advances
    uint16_t textLength = 0;        // characters shaped (clusters point below this)
    // Each glyph stands for one character, the one its face records for it
    // (FontFace::glyphChar): the glyphs read back as the text with no more ado.
    bool simple = false;

    size_t size() const { return packed.size(); }
    uint16_t glyph(size_t i) const { return uint16_t(packed[i]); }
    int advance(size_t i) const { return int16_t(packed[i] >> 16); }
    uint16_t cluster(size_t i) const { return clusters.empty() ? uint16_t(i) : clusters[i]; }
    void push(uint16_t glyph, int advance, uint16_t cluster) {
        packed.push_back(glyph | (uint32_t(uint16_t(int16_t(advance))) << 16));
        if (!clusters.empty() || cluster != packed.size() - 1) {
            if (clusters.empty())
                for (size_t i = 0; i + 1 < packed.size(); ++i) clusters.push_back(uint16_t(i));
            clusters.push_back(cluster);
        }
        width += advance;
    }
};

// A shaped text as the outputs read it: a view of glyphs held elsewhere (a
// GlyphRun, or a document's packed store), valid as long as that holder.
struct GlyphSpan {
    std::span<const uint32_t> packed;   // as GlyphRun::packed, unless `nominal`
    // A run whose every advance is the font's own is kept as glyph ids alone,
    // the advances read from the face's table `nominal` (indexed by glyph).
    std::span<const uint16_t> ids;
    const uint16_t *nominal = nullptr;
    // Or, for a text held one byte a character, glyph i is textGlyphs[text[i]].
    std::span<const uint8_t> text;
    const uint16_t *textGlyphs = nullptr;
    const int8_t *kerning = nullptr; // with `nominal`: added to each glyph's advance
    // With `text`: added to each glyph's advance, by the character pair it begins.
    const int8_t *pairKerning = nullptr;
    std::span<const uint16_t> clusters; // empty when glyph i comes from character i
    std::span<const int32_t> offsets;   // pairs (dx, dy) per glyph; empty when all are zero
    int64_t width = 0;
    uint16_t textLength = 0;
    bool simple = false;

    GlyphSpan() = default;
    GlyphSpan(const GlyphRun &r)
        : packed(r.packed), clusters(r.clusters), offsets(r.offsets), width(r.width), textLength(r.textLength),
          simple(r.simple) {}
    size_t size() const { return textGlyphs ? text.size() : nominal ? ids.size() : packed.size(); }
    uint16_t glyph(size_t i) const { return textGlyphs ? textGlyphs[text[i]] : nominal ? ids[i] : uint16_t(packed[i]); }
    int advance(size_t i) const {
        if (!nominal) return int16_t(packed[i] >> 16);
        const int a = nominal[glyph(i)];
        if (kerning) return a + kerning[i];
        return pairKerning && i + 1 < text.size() ? a + pairKerning[text[i] << 8 | text[i + 1]] : a;
    }
    uint16_t cluster(size_t i) const { return clusters.empty() ? uint16_t(i) : clusters[i]; }
};

class FontFace {
public:
    // Loads a font program from its bytes; throws EngineError naming `name`
    // when the bytes are no usable TrueType font (cut short, tables missing).
    static std::shared_ptr<FontFace> fromData(const QByteArray &data, const QString &name);
    ~FontFace();
    FontFace(const FontFace &) = delete;
    FontFace &operator=(const FontFace &) = delete;

    const QByteArray &data() const { return data_; }
    hb_face_t *hbFace() const { return face_; }
    // Tables of the program that matter for no shaping, drawing or embedding
    // (a font editor's time stamp, mathematics): left out of every subset, so
    // the embedded program is the same however the face was read.
    const std::vector<uint32_t> &unusedTables() const { return unusedTables_; }
    int unitsPerEm() const { return upem_; }
    int glyphCount() const { return glyphCount_; }
    const QString &postscriptName() const { return psName_; }
    // Glyph metrics in font units, as the font's tables give them.
    int advance(uint16_t glyph) const;
    std::span<const uint16_t> advances() const { return hmtx_; } // per glyph, lives as long as the face
    int ascent() const { return ascent_; }
    int descent() const { return descent_; } // positive, below the baseline
    int capHeight() const { return capHeight_; }
    // The line's ascent, descent and gap in the horizontal header, where Qt's
    // font engines take them from, unless the font asks for its OS/2
    // typographic ones (typoLineMetrics).
    int lineAscent() const { return lineAscent_; }
    int lineDescent() const { return lineDescent_; }
    int lineGap() const { return lineGap_; }
    bool typoLineMetrics() const { return typoLineMetrics_; }
    int italicAngle() const { return italicAngle_; }
    bool fixedPitch() const { return fixedPitch_; }
    bool serif() const { return serif_; }
    const int16_t *bbox() const { return bbox_; } // xMin yMin xMax yMax
    int weight() const { return weight_; }

    // Whether the font's character map has a glyph for c.
    bool covers(char32_t c) const;
    // The one character a glyph has stood for in every simple run so far (0: none yet).
    char16_t glyphChar(uint16_t glyph) const { return glyph < glyphChar_.size() ? glyphChar_[glyph] : 0; }

    // The text shaped in this face (cached; bounded).
    std::shared_ptr<const GlyphRun> shape(QStringView text);
    size_t cachedRuns() const { return runs_.size(); }
    // The text shaped as one piece, not cached: a text laid out by Qt as a
    // whole (in a recorded picture) is followed as such.
    std::shared_ptr<GlyphRun> shapeWhole(QStringView text);
    void forgetShapedTexts();

private:
    FontFace() = default;
    std::shared_ptr<GlyphRun> shapePieces(QStringView text);
    QByteArray data_;
    std::vector<uint32_t> unusedTables_;
    hb_blob_t *blob_ = nullptr;
    hb_face_t *face_ = nullptr;
    hb_font_t *font_ = nullptr;
    int upem_ = 1000, glyphCount_ = 0;
    int ascent_ = 0, descent_ = 0, capHeight_ = 0, italicAngle_ = 0, weight_ = 400;
    int lineAscent_ = 0, lineDescent_ = 0, lineGap_ = 0;
    bool fixedPitch_ = false, serif_ = false, typoLineMetrics_ = false;
    int16_t bbox_[4] = {};
    QString psName_;
    std::vector<uint16_t> hmtx_; // advance per glyph
    std::vector<char16_t> glyphChar_;
    struct Hash {
        using is_transparent = void;
        size_t operator()(QStringView s) const { return qHash(s); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };
    std::unordered_map<QString, std::shared_ptr<const GlyphRun>, Hash, Equal> runs_;
    size_t runBytes_ = 0; // about what runs_ holds
};

// The face Qt resolves for `font` (cached per family and style), read from
// the file fontconfig lists for it where that file is certain, so that
// measuring and the PDF need not fill Qt's font database. Throws EngineError
// when its program cannot be read.
std::shared_ptr<FontFace> faceFor(const QFont &font);
// The file faceFor(font) read its face from; "" when Qt resolved the face.
QString faceFile(const QFont &font);
// `family` when it is installed, else the family that would stand in for it
// ("" when none would), without filling Qt's font database.
QString installedFamily(const QString &family);
// The QRawFont of the same face, for drawing glyph ids with QPainter.
QRawFont rawFontFor(const QFont &font);
// Faces loaded so far in this process (tests: caches do not grow with prints).
size_t loadedFaces();
size_t cachedRunsTotal();
// Drops the shaped texts of every face (at the end of a cycle: the next one
// prints other documents).
void forgetShapedTexts();

} // namespace pr::report
