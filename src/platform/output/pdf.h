#pragma once
// The PDF writer over the display list.
//
// A page is written as one content stream of plain operators: every text is
// one TJ array of the glyphs layout shaped (the positions are layout's, not
// the viewer's), lines and boxes are paths, raster pictures image XObjects and
// vector pictures form XObjects of paths. Fonts are Type 0 fonts over the
// TrueType program subset to the glyphs the document uses, with a ToUnicode
// map from each glyph to the characters it was shaped from, so the text reads
// back as printed.
//
// A long document's pages are turned into compressed streams on a few
// threads; each page's bytes depend on that page alone and the pages are
// written in order, so the file is the same byte for byte whatever the number
// of threads.
#include <QByteArray>
#include <QColor>
#include <QTransform>
#include <functional>
#include "platform/display/document.h"
#include "platform/output/output.h"

class QPicture;

namespace pr::report::output::pdf {

struct Options {
    bool pdfA = false;  // PDF/A-1b: XMP metadata, sRGB output intent; else plain PDF 1.4
    int level = 6;      // deflate level of the streams, 0 (stored) to 9
    int threads = 0;    // pages compressed at once; 0: by the length (none under 16 pages, at most 4)
};

// Receives the file's bytes in order; throws to stop the write.
using Sink = std::function<void(const char *data, size_t size)>;

// Writes `doc`. `progress` is told each page as it is written (1-based, of the
// page count); when it returns false the write stops with CancelledError.
// Throws EngineError when a font cannot be embedded.
void write(const Document &doc, const Options &options, const Sink &sink, const PageProgress &progress = {});

// What the writer keeps between documents (tests: these do not grow with the
// number of prints of the same report).
struct CacheStats {
    size_t faces = 0, subsets = 0, shapedTexts = 0;
};
CacheStats cacheStats();

// Deflate `data` at `level` (zlib format, as FlateDecode reads it).
QByteArray deflate(const char *data, size_t size, int level);

// The paths of a vector picture stretched to width x height points, as a
// content stream with y down from the top-left corner; images it draws are
// added to `images` and referenced as /Im<index>.
// Texts it draws go to `text` (font, its size and width in picture units, text, transform to the stream's space,
// baseline start, colour), which writes them as real text, so they read back.
using VectorText = std::function<void(QByteArray &out, const QFont &font, double sizePx, double widthPx,
                                      const QString &text, const QTransform &t, QPointF baseline, QColor colour)>;
QByteArray vectorContent(const Picture &pic, double width, double height, std::vector<QImage> &images,
                         const VectorText &text);

// A number as content streams write it: at most three decimals, then a blank.
void appendNumber(QByteArray &out, double v);

} // namespace pr::report::output::pdf
