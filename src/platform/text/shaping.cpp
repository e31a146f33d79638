#include "platform/text/shaping.h"

#include "platform/common/error.h"
#include "platform/text/fontlist.h"

#include <QRegularExpression>
#include <hb-ot.h>
#include <hb.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace pr::report {

namespace {

uint16_t be16(const char *p) { return uint16_t((uint8_t(p[0]) << 8) | uint8_t(p[1])); }
uint32_t be32(const char *p) { return (uint32_t(be16(p)) << 16) | be16(p + 2); }

struct Table {
    hb_blob_t *blob;
    const char *data;
    unsigned size;
    Table(hb_face_t *face, const char *tag) : blob(hb_face_reference_table(face, hb_tag_from_string(tag, 4))) {
        data = hb_blob_get_data(blob, &size);
    }
    ~Table() { hb_blob_destroy(blob); }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
};

[[noreturn]] void damaged(const QString &name, const char *why) {
    throw EngineError(QStringLiteral("The font file \"%1\" is damaged: %2").arg(name, QLatin1String(why)));
}

// The tables a font program may carry that matter for shaping, drawing or
// embedding. Qt hands out tables, not files, so the program is put back
// together from them: this is exactly the face Qt resolved (a member of a
// collection, a font the fonts set-up substituted), whatever file it came from.
const char *const kTables[] = {"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "loca", "glyf", "name", "post",
                               "cvt ", "fpgm", "prep", "gasp", "kern", "GSUB", "GPOS", "GDEF", "CFF ", "vhea",
                               "vmtx"};

std::mutex &faceMutex() {
    static std::mutex m;
    return m;
}

// The caches live as long as the process and are never destroyed: a face
// holds Qt font engines, which must not be released after the application
// object (at exit, or when a host unloads the library).
std::map<QString, std::shared_ptr<FontFace>> &faceCache() {
    static auto *c = new std::map<QString, std::shared_ptr<FontFace>>;
    return *c;
}

std::map<QString, std::shared_ptr<FontFace>> &programCache() { // per family and style: one program, all sizes
    static auto *c = new std::map<QString, std::shared_ptr<FontFace>>;
    return *c;
}

std::map<QString, QString> &fileCache() { // per fontKey: the file a face was read from
    static auto *c = new std::map<QString, QString>;
    return *c;
}

QString fontKey(const QFont &font) {
    return QStringLiteral("%1|%2|%3").arg(font.family()).arg(font.weight()).arg(int(font.style()));
}

} // namespace

std::shared_ptr<FontFace> FontFace::fromData(const QByteArray &data, const QString &name) {
    // The table directory first: a file cut short shows here as a table
    // running past its end.
    if (data.size() < 12) damaged(name, "it is too short to be a font");
    const uint32_t version = be32(data.constData());
    if (version == 0x4F54544Fu) damaged(name, "it is not a TrueType font (CFF outlines are not embedded)");
    if (version != 0x00010000u && version != 0x74727565u) damaged(name, "it is not a TrueType font");
    const unsigned tables = be16(data.constData() + 4);
    if (tables == 0 || qsizetype(12 + 16 * tables) > data.size()) damaged(name, "its table directory is cut short");
    for (unsigned i = 0; i < tables; ++i) {
        const char *rec = data.constData() + 12 + 16 * i;
        if (qint64(be32(rec + 8)) + qint64(be32(rec + 12)) > data.size())
            damaged(name, "a table runs past the end of the file");
    }
    std::shared_ptr<FontFace> f(new FontFace);
    f->data_ = data;
    f->blob_ = hb_blob_create(f->data_.constData(), unsigned(f->data_.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f->face_ = hb_face_create(f->blob_, 0);
    {
        Table head(f->face_, "head");
        if (head.size < 54 || be32(head.data + 12) != 0x5F0F3CF5u) damaged(name, "its header table is missing or wrong");
        f->upem_ = be16(head.data + 18);
        if (f->upem_ < 16 || f->upem_ > 16384) damaged(name, "its units per em are out of range");
        for (int i = 0; i < 4; ++i) f->bbox_[i] = int16_t(be16(head.data + 36 + 2 * i));
        const int locFormat = int16_t(be16(head.data + 50));
        Table maxp(f->face_, "maxp");
        if (maxp.size < 6) damaged(name, "its glyph count is missing");
        f->glyphCount_ = be16(maxp.data + 4);
        if (f->glyphCount_ == 0) damaged(name, "it has no glyphs");
        Table glyf(f->face_, "glyf"), loca(f->face_, "loca"), cff(f->face_, "CFF ");
        if (glyf.size == 0) damaged(name, cff.size ? "it is not a TrueType font (CFF outlines are not embedded)" : "its glyph outlines are missing");
        const unsigned entry = locFormat ? 4 : 2;
        if (loca.size < (unsigned(f->glyphCount_) + 1) * entry) damaged(name, "its glyph index is cut short");
        const auto locaAt = [&](unsigned i) { return entry == 4 ? be32(loca.data + 4 * i) : 2u * be16(loca.data + 2 * i); };
        for (unsigned i = 0; i < unsigned(f->glyphCount_); ++i)
            if (locaAt(i) > locaAt(i + 1)) damaged(name, "its glyph index is out of order");
        if (locaAt(unsigned(f->glyphCount_)) > glyf.size) damaged(name, "its glyph outlines are cut short");
        Table hhea(f->face_, "hhea"), hmtx(f->face_, "hmtx");
        if (hhea.size < 36) damaged(name, "its horizontal header is missing");
        const unsigned metrics = be16(hhea.data + 34);
        if (metrics == 0 || hmtx.size < metrics * 4) damaged(name, "its glyph widths are cut short");
        f->ascent_ = int16_t(be16(hhea.data + 4));
        f->descent_ = -int16_t(be16(hhea.data + 6));
        f->hmtx_.resize(size_t(f->glyphCount_));
        f->glyphChar_.assign(size_t(f->glyphCount_), 0);
        for (unsigned g = 0; g < unsigned(f->glyphCount_); ++g)
            f->hmtx_[g] = be16(hmtx.data + 4 * std::min(g, metrics - 1));
        Table cmap(f->face_, "cmap");
        if (cmap.size < 4) damaged(name, "its character map is missing");
        Table os2(f->face_, "OS/2"), post(f->face_, "post");
        f->capHeight_ = f->ascent_;
        if (os2.size >= 6) f->weight_ = be16(os2.data + 4);
        if (os2.size >= 90 && be16(os2.data) >= 2) f->capHeight_ = int16_t(be16(os2.data + 88));
        f->lineAscent_ = f->ascent_;
        f->lineDescent_ = f->descent_;
        f->lineGap_ = int16_t(be16(hhea.data + 8));
        constexpr unsigned kUseTypoMetrics = 0x80;
        f->typoLineMetrics_ = os2.size >= 78 && (be16(os2.data + 62) & kUseTypoMetrics);
        if (os2.size >= 32) f->serif_ = (be16(os2.data + 30) >> 8) >= 1 && (be16(os2.data + 30) >> 8) <= 7;
        if (post.size >= 16) {
            f->italicAngle_ = int(int16_t(be16(post.data + 4)));
            f->fixedPitch_ = be32(post.data + 12) != 0;
        }
    }
    char ps[128] = {};
    unsigned len = sizeof ps - 1;
    hb_ot_name_get_utf8(f->face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, ps);
    f->psName_ = QString::fromUtf8(ps).remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")));
    if (f->psName_.isEmpty()) f->psName_ = QStringLiteral("Font");
    hb_tag_t tags[64];
    for (unsigned start = 0, n = 64; n == 64; start += n) {
        n = 64;
        hb_face_get_table_tags(f->face_, start, &n, tags);
        for (unsigned i = 0; i < n; ++i)
            if (std::none_of(std::begin(kTables), std::end(kTables), [&](const char *t) { return hb_tag_from_string(t, 4) == tags[i]; }))
                f->unusedTables_.push_back(tags[i]);
    }
    f->font_ = hb_font_create(f->face_);
    return f;
}

FontFace::~FontFace() {
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
}

int FontFace::advance(uint16_t glyph) const { return glyph < hmtx_.size() ? hmtx_[glyph] : 0; }

bool FontFace::covers(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font_, c, &glyph) && glyph != 0;
}

std::shared_ptr<GlyphRun> FontFace::shapeWhole(QStringView text) {
    static const hb_feature_t features[] = {
        {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    thread_local hb_buffer_t *buf = hb_buffer_create();
    hb_buffer_clear_contents(buf);
    const int n = int(std::min<qsizetype>(text.size(), 65535));
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t *>(text.utf16()), n, 0, n);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font_, buf, features, sizeof features / sizeof *features);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
    auto run = std::make_shared<GlyphRun>();
    run->textLength = uint16_t(n);
    run->packed.reserve(count);
    bool offsets = false;
    for (unsigned i = 0; i < count; ++i) {
        // An advance beyond what 16 bits hold is no glyph of a text font.
        run->push(uint16_t(info[i].codepoint), std::clamp(pos[i].x_advance, -32768, 32767), uint16_t(info[i].cluster));
        offsets = offsets || pos[i].x_offset || pos[i].y_offset;
    }
    run->packed.shrink_to_fit();
    run->clusters.shrink_to_fit();
    if (offsets) {
        run->offsets.resize(size_t(count) * 2);
        for (unsigned i = 0; i < count; ++i) {
            run->offsets[2 * i] = pos[i].x_offset;
            run->offsets[2 * i + 1] = pos[i].y_offset;
        }
    }
    // Simple when glyphs and characters go one to one and no glyph has stood
    // for another character before.
    bool simple = count == unsigned(n);
    for (unsigned i = 0; simple && i < count; ++i) {
        const char16_t c = text[qsizetype(i)].unicode();
        const uint16_t g = run->glyph(i);
        simple = run->cluster(i) == i && g < glyphChar_.size() && !QChar::isSurrogate(c) &&
                 (glyphChar_[g] == 0 || glyphChar_[g] == c);
    }
    if (simple)
        for (unsigned i = 0; i < count; ++i) glyphChar_[run->glyph(i)] = text[qsizetype(i)].unicode();
    run->simple = simple;
    return run;
}

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

// A text of several words is shaped word by word and blank by blank, each
// piece once per process, and the pieces set one after the other: a line is
// then exactly as wide as the word wrap measured it, and a register's lines,
// made of the same words over and over, cost a few lookups.
std::shared_ptr<GlyphRun> FontFace::shapePieces(QStringView text) {
    auto run = std::make_shared<GlyphRun>();
    run->textLength = uint16_t(text.size());
    run->simple = true;
    bool offsets = false;
    for (qsizetype from = 0; from < text.size();) {
        qsizetype to = from + 1;
        while (to < text.size() && isBlank(text[to]) == isBlank(text[from])) ++to;
        const std::shared_ptr<const GlyphRun> piece = shape(text.mid(from, to - from));
        const size_t before = run->size();
        for (size_t i = 0; i < piece->size(); ++i)
            run->push(piece->glyph(i), piece->advance(i), uint16_t(piece->cluster(i) + from));
        if (!piece->offsets.empty() && !offsets) {
            run->offsets.assign(before * 2, 0);
            offsets = true;
        }
        if (offsets) {
            if (piece->offsets.empty()) run->offsets.resize(run->size() * 2, 0);
            else run->offsets.insert(run->offsets.end(), piece->offsets.begin(), piece->offsets.end());
        }
        run->simple = run->simple && piece->simple;
        from = to;
    }
    run->packed.shrink_to_fit();
    run->clusters.shrink_to_fit();
    return run;
}

std::shared_ptr<const GlyphRun> FontFace::shape(QStringView text) {
    auto it = runs_.find(text);
    if (it != runs_.end()) return it->second;
    bool blank = false, word = false;
    for (QChar c : text) (isBlank(c) ? blank : word) = true;
    std::shared_ptr<GlyphRun> run = blank && word && text.size() <= 65535 ? shapePieces(text) : shapeWhole(text);
    // Bounded by what the table holds, not by its count: one-off texts (dates,
    // numbers, a host's long captions) would pile up over a day of printing.
    // Documents hold their own runs, so dropping the table loses nothing.
    constexpr size_t kMaxRunBytes = 4 << 20;
    const size_t bytes = size_t(text.size()) * 2 + run->size() * 14 + 128;
    if (bytes > kMaxRunBytes / 16) return run; // too long to be met again
    if (runBytes_ + bytes > kMaxRunBytes) forgetShapedTexts();
    runBytes_ += bytes;
    // Keyed by a copy: the text may be a view into a document's memo.
    runs_.emplace(text.toString(), run);
    return run;
}

namespace {

// The face over a program in `blob`, which it reads in place: the blob goes
// after the face.
std::shared_ptr<FontFace> faceOver(hb_blob_t *blob, const QString &name) {
    unsigned size = 0;
    const char *bytes = hb_blob_get_data(blob, &size);
    std::shared_ptr<FontFace> loaded;
    try {
        loaded = FontFace::fromData(QByteArray::fromRawData(bytes, qsizetype(size)), name);
    } catch (...) {
        hb_blob_destroy(blob);
        throw;
    }
    return std::shared_ptr<FontFace>(loaded.get(), [loaded, blob](FontFace *) mutable {
        loaded.reset();
        hb_blob_destroy(blob);
    });
}

// A program put together from the tables a face hands out (see kTables).
std::shared_ptr<FontFace> buildProgram(const std::function<hb_blob_t *(const char *)> &table, const QString &name) {
    hb_face_t *builder = hb_face_builder_create();
    for (const char *tag : kTables) {
        hb_blob_t *b = table(tag);
        if (hb_blob_get_length(b)) hb_face_builder_add_table(builder, hb_tag_from_string(tag, 4), b);
        hb_blob_destroy(b);
    }
    hb_blob_t *all = hb_face_reference_blob(builder);
    hb_face_destroy(builder);
    return faceOver(all, name);
}

// Whether the file holds one font program, not a collection: read in place,
// it is mapped, not copied (half a megabyte a face, in a fresh process most of
// what a face costs).
bool singleProgram(hb_blob_t *blob) {
    unsigned size = 0;
    const char *bytes = hb_blob_get_data(blob, &size);
    return size >= 4 && std::memcmp(bytes, "ttcf", 4) != 0;
}

} // namespace

QString installedFamily(const QString &family) {
    if (fontlist::installed(family)) return family;
    const QString standIn = fontlist::standIn(family);
    return standIn.compare(family, Qt::CaseInsensitive) == 0 ? family : standIn;
}

std::shared_ptr<FontFace> faceFor(const QFont &font) {
    std::lock_guard lock(faceMutex());
    const QString key = fontKey(font);
    auto &cache = faceCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto &programs = programCache();
    std::shared_ptr<FontFace> face;
    // The file first: asking Qt for the face fills its font database.
    if (const std::optional<fontlist::File> file =
            fontlist::qtFile(font.family(), font.weight(), font.style() != QFont::StyleNormal)) {
        const QString programKey = QString::fromUtf8(file->path) + QLatin1Char('#') + QString::number(file->index);
        if (auto it = programs.find(programKey); it != programs.end()) {
            face = it->second;
        } else if (hb_blob_t *blob = hb_blob_create_from_file_or_fail(file->path.constData())) {
            if (file->index == 0 && singleProgram(blob)) {
                face = faceOver(blob, QString::fromUtf8(file->path));
            } else { // a member of a collection, put together on its own
                hb_face_t *source = hb_face_create(blob, unsigned(file->index));
                hb_blob_destroy(blob);
                try {
                    face = buildProgram([source](const char *tag) { return hb_face_reference_table(source, hb_tag_from_string(tag, 4)); },
                                        QString::fromUtf8(file->path));
                } catch (...) {
                    hb_face_destroy(source);
                    throw;
                }
                hb_face_destroy(source);
            }
            programs.emplace(programKey, face);
        }
        if (face) fileCache().emplace(key, QString::fromUtf8(file->path));
    }
    if (!face) {
        QFont unstretched = font;
        unstretched.setStretch(QFont::AnyStretch); // the face as it is: Qt widens a condensed face asked for at 100
        const QRawFont raw = QRawFont::fromFont(unstretched);
        if (!raw.isValid())
            throw EngineError(QStringLiteral("The font \"%1\" cannot be loaded").arg(font.family()));
        // Two template fonts resolved to one installed program share it.
        const QString programKey = raw.familyName() + QLatin1Char('|') + raw.styleName();
        if (auto it = programs.find(programKey); it != programs.end()) {
            face = it->second;
        } else {
            // A program is half a megabyte, and in a fresh process touching
            // fresh memory is most of what a face costs: the builder takes
            // Qt's tables as they are, and the face reads the program where
            // the builder put it.
            face = buildProgram(
                [&raw](const char *tag) {
                    auto *t = new QByteArray(raw.fontTable(tag));
                    return hb_blob_create(t->constData(), unsigned(t->size()), HB_MEMORY_MODE_READONLY, t,
                                          [](void *p) { delete static_cast<QByteArray *>(p); });
                },
                raw.familyName() + QLatin1Char(' ') + raw.styleName());
            programs.emplace(programKey, face);
        }
    }
    cache.emplace(key, face);
    return face;
}

QString faceFile(const QFont &font) {
    faceFor(font);
    std::lock_guard lock(faceMutex());
    const auto it = fileCache().find(fontKey(font));
    return it == fileCache().end() ? QString() : it->second;
}

QRawFont rawFontFor(const QFont &font) {
    QFont unstretched = font;
    unstretched.setStretch(QFont::AnyStretch); // the face as it is: Qt widens a condensed face asked for at 100
    return QRawFont::fromFont(unstretched);
}

size_t loadedFaces() {
    std::lock_guard lock(faceMutex());
    return programCache().size();
}

void FontFace::forgetShapedTexts() {
    runs_.clear();
    runBytes_ = 0;
}

void forgetShapedTexts() {
    std::lock_guard lock(faceMutex());
    for (const auto &[k, f] : programCache()) f->forgetShapedTexts();
}

size_t cachedRunsTotal() {
    std::lock_guard lock(faceMutex());
    size_t n = 0;
    for (const auto &[k, f] : programCache()) n += f->cachedRuns();
    return n;
}

} // namespace pr::report
