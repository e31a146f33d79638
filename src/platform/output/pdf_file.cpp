// The file itself: objects and streams in order with their offsets, the
// document's own objects (page tree, information, resources, catalog, PDF/A's
// metadata and output intent), the cross-reference table and the trailer.
#include "platform/output/pdf_writer.h"

#include "platform/settings/settings.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <libdeflate.h>

namespace pr::report::output::pdf {

QByteArray deflate(const char *data, size_t size, int level) {
    // One compressor per thread and level: allocating one costs more than a page.
    thread_local std::vector<std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>> compressors;
    level = std::clamp(level, 1, 12);
    if (compressors.empty())
        for (int i = 0; i <= 12; ++i) compressors.emplace_back(nullptr, libdeflate_free_compressor);
    auto &c = compressors[size_t(level)];
    if (!c) c.reset(libdeflate_alloc_compressor(level));
    if (!c) throw std::bad_alloc();
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c.get(), size)), Qt::Uninitialized);
    const size_t n = libdeflate_zlib_compress(c.get(), data, size, out.data(), size_t(out.size()));
    out.truncate(qsizetype(n));
    return out;
}

namespace detail {

File::File(const Sink &sink, int objects, int level) : sink_(sink), level_(level), offsets_(size_t(objects), 0) {}

void File::out(const QByteArray &b) {
    buf_ += b;
    if (buf_.size() >= (16 << 10)) flush(); // the sink buffers for the disk
}

void File::flush() {
    if (buf_.isEmpty()) return;
    sink_(buf_.constData(), size_t(buf_.size()));
    written_ += buf_.size();
    buf_.clear();
}

void File::obj(int n, const QByteArray &body) {
    offsets_[size_t(n)] = pos();
    out(QByteArray::number(n) + " 0 obj\n");
    out(body + "\nendobj\n");
}

void File::stream(int n, QByteArray dict, const QByteArray &data, bool filtered) {
    offsets_[size_t(n)] = pos();
    out(QByteArray::number(n) + " 0 obj\n");
    dict += "/Length " + QByteArray::number(data.size());
    if (filtered) dict += "/Filter/FlateDecode";
    out("<<" + dict + ">>\nstream\n");
    out(data);
    out("\nendstream\nendobj\n");
}

void File::compressedStream(int n, const QByteArray &dict, const QByteArray &data) {
    if (level_ == 0) stream(n, dict, data, false);
    else stream(n, dict, deflate(data.constData(), size_t(data.size()), level_), true);
}

void File::finish(const QByteArray &id) {
    const int count = int(offsets_.size());
    const long long xref = pos();
    QByteArray x = "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    for (int i = 1; i < count; ++i) {
        x += QByteArray::number(offsets_[size_t(i)]).rightJustified(10, '0') + " 00000 n \n";
    }
    out(x);
    out("trailer\n<</Size " + QByteArray::number(count) + "/Root 1 0 R/Info 3 0 R/ID[" + id + id + "]>>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n");
    flush();
}

void writeHeader(File &file) { file.out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

void writePage(File &file, const Document &doc, const Plan &plan, size_t index, const QByteArray &content) {
    const int obj = plan.firstPageObj + 2 * int(index);
    QByteArray d = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
    num(d, doc.pageWidthMm * kPtPerMm);
    num(d, doc.pageHeightMm * kPtPerMm);
    d.chop(1);
    d += "]/Resources 4 0 R/Contents " + QByteArray::number(obj + 1) + " 0 R>>";
    file.obj(obj, d);
    file.stream(obj + 1, {}, content, file.level() > 0);
}

QByteArray fontResources(const Plan &plan) {
    if (plan.faces.empty()) return {};
    QByteArray d = "/Font<<";
    for (size_t i = 0; i < plan.faces.size(); ++i)
        d += "/F" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(plan.faces[i].obj) + " 0 R";
    return d + ">>";
}

namespace {

QByteArray pdfDate(const QDateTime &t) {
    const int off = t.offsetFromUtc();
    QByteArray s = "D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (off == 0) return s + 'Z';
    const int a = std::abs(off) / 60;
    return s + (off < 0 ? '-' : '+') + QByteArray::number(a / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(a % 60).rightJustified(2, '0') + '\'';
}

QString xmpEscape(QString s) {
    return s.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('>', QLatin1String("&gt;"));
}

QByteArray iccProfile() {
    static const QByteArray icc = [] {
        QFile f(QStringLiteral(":/qpdf/sRGB2014.icc")); // Qt's own sRGB profile (version 2, as PDF/A-1 wants)
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
        return QColorSpace(QColorSpace::SRgb).iccProfile();
    }();
    return icc;
}

QByteArray xmp(const QString &documentTitle, const QDateTime &now) {
    // With the offset written out, as the document information's date has it.
    const QString date = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    const QString title = xmpEscape(documentTitle);
    return QStringLiteral(
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
               "</rdf:Description>\n"
               "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
               "<pdf:Producer>Printara</pdf:Producer>\n"
               "</rdf:Description>\n"
               "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
               "<xmp:CreatorTool>Printara</xmp:CreatorTool>\n"
               "<xmp:CreateDate>%2</xmp:CreateDate>\n"
               "</rdf:Description>\n"
               "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
               "<pdfaid:part>1</pdfaid:part>\n"
               "<pdfaid:conformance>B</pdfaid:conformance>\n"
               "</rdf:Description>\n"
               "</rdf:RDF>\n"
               "</x:xmpmeta>\n"
               "<?xpacket end=\"w\"?>")
        .arg(title, date)
        .toUtf8();
}

QByteArray resources(const Plan &plan) {
    QByteArray res = "<</ProcSet[/PDF/Text/ImageB/ImageC]";
    res += fontResources(plan);
    if (!plan.pictures.empty()) {
        res += "/XObject<<";
        for (size_t i = 0; i < plan.pictures.size(); ++i)
            res += "/P" + QByteArray::number(qulonglong(i)) + " " + QByteArray::number(plan.pictures[i].obj) + " 0 R";
        res += ">>";
    }
    return res + ">>";
}

} // namespace

void writeDocument(File &file, const Document &doc, const Plan &plan, bool pdfA) {
    const QDateTime now = settings::Clock::now();
    QByteArray kids;
    for (size_t i = 0; i < doc.pages.size(); ++i)
        kids += QByteArray::number(plan.firstPageObj + 2 * int(i)) + " 0 R ";
    file.obj(2, "<</Type/Pages/Kids[" + kids.trimmed() + "]/Count " + QByteArray::number(qulonglong(doc.pages.size())) + ">>");
    file.obj(3, "<</Title" + textString(doc.title) + "/Creator(Printara)/Producer(Printara)/CreationDate(" + pdfDate(now) +
                    ")>>");
    file.obj(4, resources(plan));
    QByteArray catalog = "<</Type/Catalog/Pages 2 0 R";
    if (pdfA) {
        file.stream(5, "/Type/Metadata/Subtype/XML", xmp(doc.title, now), false); // PDF/A-1: metadata stays readable as it is
        file.compressedStream(6, "/N 3", iccProfile());
        catalog += "/Metadata 5 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)"
                   "/RegistryName(http://www.color.org)/Info(sRGB IEC61966-2.1)/DestOutputProfile 6 0 R>>]";
    }
    file.obj(1, catalog + ">>");
    // The same document printed at the same moment gets the same identifier.
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(doc.title.toUtf8());
    h.addData(pdfDate(now));
    h.addData(QByteArray::number(file.pos()));
    file.finish("<" + h.result().toHex().toUpper() + ">");
}

} // namespace detail

} // namespace pr::report::output::pdf
