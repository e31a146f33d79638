// fontwidths: how wide the stand-in candidates set what the reports print.
//
// Every text of the demo's reports (template captions and the sample
// registry's data, as laid out) is measured in the original family's metrics
// and in each candidate; the output is a Markdown table of the mean and worst
// width ratio (candidate / original) per template family and point size.
//
// The originals: MS Sans Serif is the Windows raster font, whose widths come
// from the bitmap strikes of fonts-wine's metric-compatible ms_sans_serif.ttf
// (13, 16 and 20 pixels: 8, 10 and 12 pt on a 96 dpi screen, where the
// designer fitted the texts). A raster font has no 9 pt face: asked for 9 pt
// (a 12 px character height) the Windows font mapper takes the largest face
// not taller than that, the 8 pt one (11 px characters in a 13 px cell), so
// 9 pt is measured against the 13 px strike. Above 12 pt fonts-wine has no
// strike, so 14, 16 and 18 pt are not measured. GDI makes a raster font bold by widening every
// character cell by one pixel, so bold adds a pixel a character. Arial is
// measured as Liberation Sans and Times (for MS Serif) as Liberation Serif,
// both metric-compatible.
//
// usage: fontwidths [--documents N] [--stretch FAMILY:PERCENT]... [--worst]
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QRawFont>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "demo_documents.h"

using pr::report::Document;
using pr::report::FontSpec;
using pr::report::PrimKind;

namespace {

const char *kWineFonts = "/usr/share/wine/fonts/";
const int kMinLength = 5;

struct Style {
    bool bold = false, italic = false;
    bool operator<(const Style &o) const { return std::tie(bold, italic) < std::tie(o.bold, o.italic); }
};
using Texts = std::map<Style, std::set<QString>>; // distinct texts per style of one family

const QImage &device1200() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(int(1200 / 0.0254 + 0.5));
        i.setDotsPerMeterY(int(1200 / 0.0254 + 0.5));
        return i;
    }();
    return img;
}

// Width in mm of a scalable family, measured as the engine measures (unhinted, 1200 dpi).
double scalableMm(const QString &family, int stretch, double pt, Style s, const QString &text) {
    QFont f(family);
    f.setPointSizeF(pt);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (stretch != 100) f.setStretch(stretch);
    return QFontMetricsF(f, &device1200()).horizontalAdvance(text) * 25.4 / 1200;
}

// MS Sans Serif on screen: the strike's advances in pixels at 96 dpi; NAN
// when the strike lacks a character.
double rasterMm(const QRawFont &strike, Style s, const QString &text) {
    const QList<quint32> glyphs = strike.glyphIndexesForString(text);
    double px = 0;
    for (int i = 0; i < text.size(); ++i)
        if (!strike.supportsCharacter(text.at(i))) return NAN;
    for (const QPointF &a : strike.advancesForGlyphIndexes(glyphs)) px += a.x();
    if (s.bold) px += glyphs.size();
    return px * 25.4 / 96;
}

struct Candidate {
    QString label, family;
    int stretch = 100;
};

struct Ratios {
    double sum = 0, worst = 0;
    int n = 0;
    QString worstText;
    void add(double r, const QString &t) {
        sum += r;
        ++n;
        if (r > worst) worst = r, worstText = t;
    }
    double mean() const { return n ? sum / n : NAN; }
};

bool installed(const QString &family) {
    return QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0;
}

bool g_showWorst = false; // --worst: the text behind each worst ratio, on standard error

void printRow(const QString &label, const std::vector<Ratios> &cols) {
    std::printf("| %s |", label.toUtf8().constData());
    for (const Ratios &r : cols) {
        if (r.n)
            std::printf(" %.3f / %.3f |", r.mean(), r.worst);
        else
            std::printf(" no text |");
    }
    std::printf("\n");
    if (g_showWorst)
        for (const Ratios &r : cols)
            if (r.n) std::fprintf(stderr, "  worst: %s\n", r.worstText.toUtf8().constData());
}

// The demo's texts of five characters or more, by template family, and those
// of MS Sans Serif also by the size they print at.
struct DemoTexts {
    std::map<QString, Texts> byFamily;
    std::map<double, Texts> mssBySize;
    size_t prims = 0;
};

DemoTexts demoTexts(int documents) {
    DemoTexts d;
    pr::demo::forEachDemoDocument(
        [&](const std::string &, const Document &doc) {
            for (const auto &page : doc.pages)
                for (const auto &p : page.prims) {
                    if (p.kind != PrimKind::Text) continue;
                    const FontSpec &f = doc.fonts[p.font];
                    const QString t = doc.strings[p.ref].trimmed();
                    // A text of a few characters cannot run far, and its ratio
                    // says more about one glyph than about a family.
                    if (t.size() < kMinLength) continue;
                    d.byFamily[f.family][{f.bold, f.italic}].insert(QString(t.constData(), t.size()));
                    if (f.family == QLatin1String("MS Sans Serif"))
                        d.mssBySize[f.sizePt][{f.bold, f.italic}].insert(QString(t.constData(), t.size()));
                    ++d.prims;
                }
        },
        documents);
    return d;
}

// The sans-serif candidates, and a stretched one for each --stretch FAMILY:PERCENT.
std::vector<Candidate> sansCandidates(int argc, char **argv) {
    std::vector<Candidate> sans = {
        {"Liberation Sans", "Liberation Sans"},       {"Liberation Sans Narrow", "Liberation Sans Narrow"},
        {"Tahoma (fonts-wine)", "Tahoma"},            {"DejaVu Sans", "DejaVu Sans"},
        {"DejaVu Sans Condensed", "DejaVu Sans Condensed"}, {"Noto Sans", "Noto Sans"},
        {"PT Sans", "PT Sans"},                       {"Arimo", "Arimo"},
    };
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--stretch")) {
            const QStringList fs = QString::fromUtf8(argv[i + 1]).split(u':');
            if (fs.size() == 2)
                sans.push_back({QStringLiteral("%1 at %2 %").arg(fs[0], fs[1]), fs[0], fs[1].toInt()});
        }
    return sans;
}

// MS Sans Serif against its raster strikes: the size a text is set at, and
// the strike Windows draws it with.
const int kPointSizes[] = {8, 9, 10, 12}, kStrikes[] = {13, 13, 16, 20};
constexpr int kSizes = int(std::size(kPointSizes));

class RasterTables {
public:
    RasterTables(const DemoTexts &texts, const std::vector<Candidate> &sans) : texts_(texts), sans_(sans) {
        for (int px : kStrikes)
            raster_.emplace(px, QRawFont(QString::fromLatin1(kWineFonts) + "ms_sans_serif.ttf", px,
                                         QFont::PreferNoHinting));
    }

    // One table over `all` at every size, or (bySize) each size over the texts printed at it.
    void table(const Texts &all, bool bySize) {
        std::printf("| Candidate | 8 pt (13 px) | 9 pt (13 px) | 10 pt (16 px) | 12 pt (20 px) |\n|---|---|---|---|---|\n");
        for (const Candidate &c : sans_) {
            if (!installed(c.family)) {
                std::printf("| %s | not installed | | | |\n", c.label.toUtf8().constData());
                continue;
            }
            std::vector<Ratios> cols(kSizes);
            for (int k = 0; k < kSizes; ++k) {
                const Texts *texts = &all;
                if (bySize) {
                    const auto at = texts_.mssBySize.find(kPointSizes[k]);
                    if (at == texts_.mssBySize.end()) continue;
                    texts = &at->second;
                }
                for (const auto &[style, ts] : *texts)
                    for (const QString &t : ts) {
                        const double ref = rasterMm(raster_.at(kStrikes[k]), style, t);
                        if (std::isnan(ref) || ref <= 0) {
                            if (&c == &sans_.front() && !bySize) ++skipped_;
                            continue;
                        }
                        if (&c == &sans_.front() && !bySize) ++measured_;
                        cols[k].add(scalableMm(c.family, c.stretch, kPointSizes[k], style, t) / ref, t);
                    }
            }
            printRow(c.label, cols);
        }
    }

    void print(const Texts &mss) {
        std::printf("MS Sans Serif (%zu regular, %zu bold texts): mean / worst width ratio, every text at every size\n\n",
                    mss.count({}) ? mss.at({}).size() : 0, mss.count({true, false}) ? mss.at({true, false}).size() : 0);
        table(mss, false);
        if (skipped_) std::printf("\n(%d of %d measurements left out: the strike lacks a character)\n", skipped_, measured_ + skipped_);
        std::printf("\nMS Sans Serif, each size over the texts printed at it (");
        for (const auto &[pt, ts] : texts_.mssBySize) {
            size_t n = 0;
            for (const auto &[st, t] : ts) n += t.size();
            std::printf("%s%g pt: %zu", pt == texts_.mssBySize.begin()->first ? "" : ", ", pt, n);
        }
        std::printf("; above 12 pt there is no strike to measure against)\n\n");
        table({}, true);
    }

private:
    const DemoTexts &texts_;
    const std::vector<Candidate> &sans_;
    std::map<int, QRawFont> raster_; // by strike
    int measured_ = 0, skipped_ = 0;
};

// Arial and MS Serif against their metric-compatible fonts, at the sizes they print at.
void scalableTables(DemoTexts &d, const std::vector<Candidate> &sans) {
    const struct { const char *family, *original; std::vector<Candidate> candidates; } scalable[] = {
        {"Arial", "Liberation Sans", sans},
        {"MS Serif", "Liberation Serif",
         {{"Liberation Serif", "Liberation Serif"}, {"Tinos", "Tinos"}, {"DejaVu Serif", "DejaVu Serif"},
          {"Noto Serif", "Noto Serif"}, {"PT Serif", "PT Serif"}}},
    };
    for (const auto &s : scalable) {
        const Texts &texts = d.byFamily[QString::fromLatin1(s.family)];
        size_t n = 0;
        for (const auto &[st, ts] : texts) n += ts.size();
        std::printf("\n%s (measured as %s; %zu texts): mean / worst width ratio at 10 pt\n\n", s.family, s.original, n);
        std::printf("| Candidate | 10 pt |\n|---|---|\n");
        for (const Candidate &c : s.candidates) {
            if (!installed(c.family)) {
                std::printf("| %s | not installed |\n", c.label.toUtf8().constData());
                continue;
            }
            std::vector<Ratios> cols(1);
            for (const auto &[style, ts] : texts)
                for (const QString &t : ts) {
                    const double ref = scalableMm(QString::fromLatin1(s.original), 100, 10, style, t);
                    if (ref > 0) cols[0].add(scalableMm(c.family, c.stretch, 10, style, t) / ref, t);
                }
            printRow(c.label, cols);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int documents = 300;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--documents") && i + 1 < argc) documents = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--worst")) g_showWorst = true;
    }
    DemoTexts texts = demoTexts(documents);
    std::fprintf(stderr, "fontwidths: %zu texts of %d characters or more printed by the demo\n", texts.prims, kMinLength);

    // Tahoma is not in the font configuration; the tool adds it for itself.
    for (const char *f : {"tahoma.ttf", "tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(kWineFonts) + f);
    const std::vector<Candidate> sans = sansCandidates(argc, argv);
    RasterTables(texts, sans).print(texts.byFamily[QStringLiteral("MS Sans Serif")]);
    scalableTables(texts, sans);
    return 0;
}
