#pragma once
// The parts of the PDF writer, private to src/platform/output/pdf*.cpp; the
// order they run in and why is in pdf.cpp.
//   pdf_plan.cpp     pass 1: faces, glyphs and their characters, pictures, object numbers
//   pdf_content.cpp  a page's content stream, and the picture XObjects pages draw
//   pdf_fonts.cpp    the font objects: subsets, widths, ToUnicode maps
//   pdf_file.cpp     the file itself: objects and streams, document objects, xref, metadata
#include <QByteArray>
#include <QStringView>
#include <memory>
#include <unordered_set>
#include <vector>
#include "platform/output/pdf.h"

namespace pr::report::output::pdf::detail {

constexpr double kPtPerMm = 72 / 25.4;

inline void num(QByteArray &out, double v) { appendNumber(out, v); }
inline void integer(QByteArray &out, long long v) { out += QByteArray::number(v); }
void hex4(QByteArray &out, unsigned v);
QByteArray textString(QStringView s); // a text string as UTF-16BE hex with its byte-order mark

// A face the document draws with: the glyphs it uses and what they stand for.
struct FaceUse {
    std::shared_ptr<FontFace> face;
    std::vector<QString> text; // per glyph id: the characters it stands for
    std::vector<uint8_t> used; // per glyph id
    int obj = 0;               // first of its five objects (six with PDF/A's CIDSet)
};

struct PictureUse {
    int obj = 0;                      // the XObject
    bool form = false;
    double widthPt = 0, heightPt = 0; // the form's own size (its first use)
    QByteArray content;               // form: its paths
    std::vector<QImage> images;       // form: images it draws; image: the one
    int firstImageObj = 0;            // form: the objects of `images`
};

// What pass 1 found; read-only once made, so page streams may be made on any
// thread. Objects 1-4 are the catalog, the page tree, the document
// information and the shared resources; PDF/A adds 5 (XMP) and 6 (ICC).
struct Plan {
    std::vector<FaceUse> faces;                 // /F<index>
    std::vector<PictureUse> pictures;           // /P<index>
    std::vector<int> faceOfFont, pictureSlot;   // by the document's font and picture; -1 unused
    std::unordered_set<uint64_t> actualText;    // (font << 32 | text) of runs written with ActualText
    int firstPageObj = 0;                       // each page: its object, then its content stream
    int objects = 0;                            // one past the last object number
};
Plan makePlan(const Document &doc, bool pdfA);

// A page's content stream, uncompressed.
QByteArray pageContent(const Document &doc, const Plan &plan, const Page &page);

// The file as it is written: objects in order, their offsets kept for the
// cross-reference table.
class File {
public:
    File(const Sink &sink, int objects, int level);
    int level() const { return level_; } // deflate level, 0 stored
    void out(const QByteArray &b);
    void obj(int n, const QByteArray &body);
    // A stream object; `filtered` says `data` is deflated already.
    void stream(int n, QByteArray dict, const QByteArray &data, bool filtered);
    void compressedStream(int n, const QByteArray &dict, const QByteArray &data);
    // The cross-reference table and trailer; the file is then complete.
    void finish(const QByteArray &id);
    long long pos() const { return written_ + buf_.size(); }

private:
    void flush();
    const Sink &sink_;
    int level_;
    std::vector<long long> offsets_;
    QByteArray buf_;
    long long written_ = 0;
};

void writeHeader(File &file);
// Page `index`'s object and its content stream, as pageContent made it
// (deflated when the file's level is above 0).
void writePage(File &file, const Document &doc, const Plan &plan, size_t index, const QByteArray &content);
void writeFonts(File &file, const Plan &plan, bool pdfA);
void writePictures(File &file, const Plan &plan);
// The page tree, information, resources, catalog (and PDF/A's metadata), then
// the cross-reference table.
void writeDocument(File &file, const Document &doc, const Plan &plan, bool pdfA);
QByteArray fontResources(const Plan &plan);

} // namespace pr::report::output::pdf::detail
