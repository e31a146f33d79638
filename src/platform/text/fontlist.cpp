#include "platform/text/fontlist.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <vector>

namespace pr::report::fontlist {
namespace {

// One installed face as fontconfig lists it, with what Qt's font database
// keys it by.
struct Listed {
    File file;
    int weight = 400; // OpenType scale
    int slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    QByteArray foundry;
};

QByteArray fcString(FcPattern *p, const char *object, int n) {
    FcChar8 *v = nullptr;
    return FcPatternGetString(p, object, n, &v) == FcResultMatch ? QByteArray(reinterpret_cast<char *>(v))
                                                                 : QByteArray();
}

// Whether Qt's font database holds the font under `family`: its first family
// name, or a further one naming a subfamily of its own (same language, a style
// of its own, like DejaVu Sans Condensed). A further name that is a mere alias
// is resolved by Qt to the first family, all its members with it.
bool registeredAs(FcPattern *p, const QString &family) {
    const auto is = [&](const QByteArray &name) { return QString::fromUtf8(name).compare(family, Qt::CaseInsensitive) == 0; };
    if (is(fcString(p, FC_FAMILY, 0))) return true;
    for (int k = 1;; ++k) {
        const QByteArray alt = fcString(p, FC_FAMILY, k);
        if (alt.isNull()) return false;
        if (!is(alt)) continue;
        const QByteArray style = fcString(p, FC_STYLE, 0), altStyle = fcString(p, FC_STYLE, k);
        const QByteArray lang = fcString(p, FC_FAMILYLANG, 0), altLang = fcString(p, FC_FAMILYLANG, k);
        return lang == (altLang.isNull() ? lang : altLang) && !altStyle.isNull() && altStyle != style;
    }
}

// The installed, scalable faces of `family`, in the order Qt's font database
// registers them. Qt lists every font with the same filter and objects, and
// fontconfig's list keeps the relative order of what it holds whatever the
// family filter, so this list is Qt's, cut to the family. The objects must be
// Qt's own: the order of the list follows them (fewer reorder it).
std::vector<Listed> listFamily(const QString &family) {
    std::vector<Listed> out;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
#ifdef FC_VARIABLE
    FcPatternAddBool(pattern, FC_VARIABLE, FcFalse);
#endif
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX,
                                       FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,
                                       FC_FAMILYLANG, FC_CAPABILITY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    if (!fonts) return out;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern *p = fonts->fonts[i];
        FcBool scalable = FcFalse;
        const QByteArray file = fcString(p, FC_FILE, 0);
        if (file.isNull() || !registeredAs(p, family)) continue;
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        Listed l;
        l.file.path = file;
        int v = 0;
        if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch) l.file.index = v;
        if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch) l.weight = FcWeightToOpenType(v);
        if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch) l.slant = v;
        if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch) l.width = v;
        l.foundry = fcString(p, FC_FOUNDRY, 0);
        out.push_back(std::move(l));
    }
    FcFontSetDestroy(fonts);
    return out;
}

// Each family listed once a process, as Qt's database is filled once: every
// print checks its families (installed()), and listing them anew each time
// cost a warm sheet 15 % more processor time (sheet_bench: 0.42 -> 0.49 ms).
// Fonts installed while the process runs are seen by the next one, as with Qt.
const std::vector<Listed> &familyFaces(const QString &family) {
    static std::mutex m;
    static auto *lists = new std::map<QString, std::vector<Listed>>; // never destroyed, as the face caches: no lookup at exit meets it gone
    std::lock_guard lock(m);
    const QString key = family.toCaseFolded();
    auto it = lists->find(key);
    if (it == lists->end()) it = lists->emplace(key, listFamily(family)).first;
    return it->second; // never erased: the reference stays valid
}

} // namespace

std::optional<File> qtFile(const QString &family, int weight, bool italic) {
    const std::vector<Listed> &all = familyFaces(family);
    for (const int slant : {italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, italic ? FC_SLANT_OBLIQUE : -1}) {
        const Listed *found = nullptr;
        for (const Listed &l : all) {
            if (l.weight != weight || l.slant != slant) continue;
            if (found && (found->width != l.width || found->foundry != l.foundry)) return std::nullopt;
            found = &l;
        }
        if (found) return found->file;
    }
    return std::nullopt;
}

bool installed(const QString &family) { return !familyFaces(family).empty(); }

QString standIn(const QString &family) {
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    QString standIn;
    if (match) {
        standIn = QString::fromUtf8(fcString(match, FC_FAMILY, 0));
        FcPatternDestroy(match);
    }
    return standIn;
}

} // namespace pr::report::fontlist
