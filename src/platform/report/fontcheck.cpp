#include "platform/report/fontcheck.h"

#include <map>
#include <set>

#include "platform/common/error.h"
#include "platform/text/fontmap.h"
#include "platform/text/shaping.h"
#include "platform/report/template.h"

namespace pr::report {

namespace {

// Every report prints Bulgarian data (names, subjects) besides its captions,
// whatever the language of the captions.
const QString kBulgarian = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЬЮЯабвгдежзийклмнопрстуфхцчшщъьюя0123456789.,:;-№");

struct Style {
    QString family;
    bool bold, italic;
    bool operator<(const Style &o) const {
        return std::tie(family, bold, italic) < std::tie(o.family, o.bold, o.italic);
    }
};

// What a style prints: its texts (the face is one for every size).
struct Use {
    QString text;
};

void collect(const std::vector<Element> &els, const std::function<QString(const QString &)> &param,
             std::map<Style, Use> &uses) {
    for (const Element &e : els) {
        if (e.kind != ElementKind::Text && e.kind != ElementKind::DataText && e.kind != ElementKind::Memo &&
            e.kind != ElementKind::DataMemo)
            continue;
        Use &use = uses[{e.font.family, e.font.bold, e.font.italic}];
        QString &t = use.text;
        t += e.text;
        for (const ExprItem &item : e.expr.items()) {
            if (item.kind == ExprItem::Literal) t += item.a;
            else if (item.kind == ExprItem::Param && param) t += param(item.a);
        }
    }
}

// The characters of `text` the face has no glyph for, each once.
QString missingGlyphs(const FontFace &face, const QString &text) {
    QString missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // The system's texts are of code page 1251: Latin, Cyrillic and its
        // punctuation. A rarer character that data brings along is drawn
        // from whichever installed font has it.
        const bool codePage = (c >= 0x20 && c < 0x0530) || (c >= 0x2010 && c <= 0x2122);
        if (!codePage || QChar::isSpace(c)) continue;
        if (!face.covers(c)) {
            const QString s = QString::fromUcs4(&c, 1);
            if (!missing.contains(s)) missing += s;
        }
    }
    return missing;
}

} // namespace

void checkFonts(const Template &t, const std::function<QString(const QString &)> &param) {
    std::map<Style, Use> uses;
    collect(t.page.elements, param, uses);
    for (const Region &r : t.page.regions)
        for (const auto &b : r.bands) collect(b->elements, param, uses);
    for (const auto &[style, use] : uses) {
        const QString &text = use.text;
        const QString wanted = substituteFamily(style.family);
        const QString package = fontPackage(wanted);
        const QString install = package.isEmpty() ? QStringLiteral("no Debian package of it is known")
                                                  : QStringLiteral("the Debian package %1 provides it").arg(package);
        const QFont font = qfont({style.family, 10, style.bold, style.italic});
        const QString found = installedFamily(wanted);
        if (found.compare(wanted, Qt::CaseInsensitive) != 0)
            throw EngineError(QStringLiteral("The report \"%1\" prints in \"%2\", for which the font \"%3\" is looked "
                                             "for; it is not installed (%4)%5")
                                  .arg(t.name, style.family, wanted, install,
                                       found.isEmpty() ? QString()
                                                       : QStringLiteral("; \"%1\" would stand in").arg(found)));
        // Looked up in the face the report is then laid out and printed with.
        const QString missing = missingGlyphs(*faceFor(font), text + kBulgarian);
        if (!missing.isEmpty())
            throw EngineError(QStringLiteral("The report \"%1\" prints in \"%2\" with the font \"%3\" (%4), which has "
                                             "no glyphs for \"%5\"")
                                  .arg(t.name, style.family, wanted, install, missing.left(40)));
    }
}

} // namespace pr::report
