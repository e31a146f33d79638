#include "platform/report/template.h"
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cmath>
#include "platform/common/error.h"

namespace pr::report {

// ---------------------------------------------------------------- DataView

bool DataView::hasField(const QString &f) const {
    for (const auto &fi : fields)
        if (fi.name.compare(f, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Looked up anew on each call, not kept. Null when no finder is set, so callers must test the
// result.
DataConnection *DataView::connection() const { return finder ? finder(connectionName) : nullptr; }

// Replaces the fields declared in the template with those the connection reports. When the
// connection is unknown it throws before touching them.
void DataView::refreshFields() {
    DataConnection *c = connection();
    if (!c)
        throw EngineError(QStringLiteral("Template \"%1\": data view \"%2\" names the unknown connection \"%3\"")
                              .arg(templateName, name, connectionName));
    fields = c->fields();
}

// ---------------------------------------------------------------- Template

DataView *Template::findDataView(const QString &n) const {
    for (const auto &v : views)
        if (v->name.compare(n, Qt::CaseInsensitive) == 0) return v.get();
    return nullptr;
}

// The page name must match too: a band name that exists under another page name gives null.
Band *Template::findBand(const QString &pageName, const QString &bandName) const {
    if (page.name.compare(pageName, Qt::CaseInsensitive) != 0) return nullptr;
    for (const auto &r : page.regions)
        for (const auto &b : r.bands)
            if (b->name.compare(bandName, Qt::CaseInsensitive) == 0) return b.get();
    return nullptr;
}

// Tells whether a name is taken by any part of the template, ignoring case as the parser's
// duplicate check does. "Report1" counts as taken in every template, whatever its own name.
bool Template::hasComponent(const QString &n) const {
    auto is = [&](const QString &x) { return x.compare(n, Qt::CaseInsensitive) == 0; };
    if (is(name) || is(QStringLiteral("Report1")) || is(page.name) || findDataView(n)) return true;
    for (const auto &e : page.elements) if (is(e.name)) return true;
    for (const auto &r : page.regions) {
        if (is(r.name)) return true;
        for (const auto &b : r.bands) {
            if (is(b->name)) return true;
            for (const auto &e : b->elements) if (is(e.name)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- parser

namespace {

// What a number of the template may be. Every number is checked as it is read:
// a template is outside input, and a size of 1e300 or nan would reach integer
// conversions and the page geometry further on.
struct Range {
    // Both ends are allowed values: num() refuses only what lies below min or above max.
    double min, max;
    const char *unit; // "" or " mm"
};
constexpr Range kLength{0, 10000, " mm"};
// An element may lie a little outside its container: layouts place lines and
// texts just above a band's top edge.
constexpr Range kPosition{-10000, 10000, " mm"};
constexpr Range kPaperSide{10, 10000, " mm"};
constexpr Range kFontSize{1, 500, ""};
constexpr Range kFieldSize{0, 1000000, ""};

struct Token {
    QString text;      // keyword/name or attribute value (unquoted)
    QString key;       // attribute key, empty for a plain word
    int column = 0;    // 1-based column of the token start
    int valueColumn = 0;
    // Needed because a doubled quote is one character of the value but two of the line. With
    // expr="a""b" starting at column 1, the value is a"b and its characters sit at columns 7, 8
    // and 10, so an offset into the value cannot simply be added to valueColumn.
    std::vector<int> valueCols; // column of each character of an attribute value
};

// What a statement opens, and so what the statements indented under it stand
// under (None: the top level).
enum class Kind : unsigned char { None, Template, Paper, Params, DataView, Field, Page, Region, Band, Element };

constexpr unsigned under(std::initializer_list<Kind> kinds) {
    unsigned mask = 0;
    for (Kind k : kinds) mask |= 1u << unsigned(k);
    return mask;
}

} // namespace

// The parser reads a template line by line. Each statement is looked up in
// kStatements, which names the statements it may stand under and its handler;
// a handler reads the statement's attributes into the template and leaves what
// later statements need (the current view, region, band). References between
// bands may point forward, so they are linked in a final pass.
class TemplateParser {
public:
    TemplateParser(const QString &text, const QString &origin, const QString &fileName)
        : text_(text), origin_(origin), fileName_(fileName) {}
    std::unique_ptr<Template> run();

private:
    // Never returns, so code after a failed check may rely on the check having held.
    [[noreturn]] void fail(int line, int col, const QString &msg) const {
        throw EngineError(QStringLiteral("%1:%2:%3: %4").arg(origin_).arg(line).arg(col).arg(msg));
    }
    std::vector<Token> tokenize(const QString &line, int lineNo, int start);

    // Attribute access for the statement being read
    struct Stmt {
        int line = 0;
        int indent = 0;
        Token keyword;
        QString name;
        int nameColumn = 0;
        // Words may stand only before the first attribute. Every statement but params takes at
        // most one, its name.
        std::vector<Token> words; // plain words after the keyword (name first)
        std::vector<Token> attrs;
        // Keys asked for through attr(), whether or not the line gave them. finish() treats any
        // given key outside this set as unknown.
        QSet<QString> used;
    };
    Stmt statement(const QString &line, int lineNo, int indent);
    const Token *attr(Stmt &s, const char *key);
    QString str(Stmt &s, const char *key, const QString &def = {});
    double num(Stmt &s, const char *key, double def, bool required, const Range &range = kLength);
    bool yes(Stmt &s, const char *key);
    void finish(Stmt &s); // rejects unknown attributes and extra words
    void needName(Stmt &s);
    void uniqueName(Stmt &s); // a name no other part of the template has
    [[noreturn]] void misplaced(const Stmt &s) const {
        fail(s.line, s.keyword.column, QStringLiteral("\"%1\" is not allowed here").arg(s.keyword.text));
    }

    // One handler a statement; `parent` is what it stands under.
    void templateStmt(Stmt &s, Kind parent);
    void paper(Stmt &s, Kind parent);
    void params(Stmt &s, Kind parent);
    void dataView(Stmt &s, Kind parent);
    void field(Stmt &s, Kind parent);
    void page(Stmt &s, Kind parent);
    void region(Stmt &s, Kind parent);
    void band(Stmt &s, Kind parent);
    void bandOccasions(Stmt &s, Band &b);
    void elementStmt(Stmt &s, Kind parent);
    void element(Stmt &s, std::vector<Element> &into);
    void elementText(Stmt &s, Element &e);
    void elementSource(Stmt &s, Element &e);

    struct Statement {
        QLatin1String keyword;
        unsigned parents; // under({...})
        Kind opens;       // what the statements indented under it stand under
        void (TemplateParser::*handle)(Stmt &, Kind parent);
    };
    static const Statement kStatements[];
    static const Statement *find(const QString &keyword);

    // The final pass, once every band is read.
    void linkControllers();
    void sortBands();
    void refuseLoops();

    const QString &text_;
    QString origin_;
    QString fileName_;
    std::unique_ptr<Template> t_;
    // What the statements read so far left for the ones after.
    QSet<QString> names_; // lower case
    struct BandRef { Band *band; int line; int column; };
    std::vector<BandRef> bandRefs_;
    bool havePaper_ = false, havePage_ = false;
    DataView *curView_ = nullptr;
    Region *curRegion_ = nullptr;
    Band *curBand_ = nullptr;
};

const TemplateParser::Statement TemplateParser::kStatements[] = {
    {QLatin1String("template"), under({Kind::None}), Kind::Template, &TemplateParser::templateStmt},
    {QLatin1String("paper"), under({Kind::Template}), Kind::Paper, &TemplateParser::paper},
    {QLatin1String("params"), under({Kind::Template, Kind::Page}), Kind::Params, &TemplateParser::params},
    {QLatin1String("dataview"), under({Kind::Template}), Kind::DataView, &TemplateParser::dataView},
    {QLatin1String("field"), under({Kind::DataView}), Kind::Field, &TemplateParser::field},
    {QLatin1String("page"), under({Kind::Template}), Kind::Page, &TemplateParser::page},
    {QLatin1String("region"), under({Kind::Page}), Kind::Region, &TemplateParser::region},
    {QLatin1String("band"), under({Kind::Region}), Kind::Band, &TemplateParser::band},
    {QLatin1String("text"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("datatext"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("memo"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("datamemo"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("line"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("hline"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("vline"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("box"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("bitmap"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
    {QLatin1String("metafile"), under({Kind::Page, Kind::Band}), Kind::Element, &TemplateParser::elementStmt},
};

const TemplateParser::Statement *TemplateParser::find(const QString &keyword) {
    for (const Statement &st : kStatements)
        if (keyword == st.keyword) return &st;
    return nullptr;
}

// Cuts a line into words and key=value pairs, starting at index i. Keys are lowercased here, which
// makes attribute names case-insensitive, while values keep their case. Columns are 1-based, hence
// i + 1 throughout.
std::vector<Token> TemplateParser::tokenize(const QString &line, int lineNo, int i) {
    std::vector<Token> out;
    const int n = int(line.size());
    while (i < n) {
        if (line[i] == u' ' || line[i] == u'\t') { ++i; continue; }
        Token tok;
        tok.column = i + 1;
        int s = i;
        while (i < n && line[i] != u' ' && line[i] != u'\t' && line[i] != u'=' && line[i] != u'"') ++i;
        QString word = line.mid(s, i - s);
        if (i < n && line[i] == u'"' ) fail(lineNo, i + 1, QStringLiteral("unexpected '\"'"));
        if (i < n && line[i] == u'=') {
            if (word.isEmpty()) fail(lineNo, i + 1, QStringLiteral("attribute name expected before '='"));
            tok.key = word.toLower();
            ++i;
            tok.valueColumn = i + 1;
            if (i < n && line[i] == u'"') {
                const int q = i++;
                for (;;) {
                    if (i >= n) fail(lineNo, q + 1, QStringLiteral("unterminated quoted value"));
                    if (line[i] == u'"') {
                        // Two quotes in a row stand for one quote inside the value. A single one
                        // ends it.
                        if (i + 1 < n && line[i + 1] == u'"') {
                            tok.text += u'"';
                            tok.valueCols.push_back(i + 1);
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    tok.text += line[i];
                    tok.valueCols.push_back(i + 1);
                    ++i;
                }
                if (i < n && line[i] != u' ' && line[i] != u'\t')
                    fail(lineNo, i + 1, QStringLiteral("blank expected after quoted value"));
            } else {
                s = i;
                while (i < n && line[i] != u' ' && line[i] != u'\t') {
                    // Refusing these catches a forgotten blank: left=1top=2 fails at the second
                    // '=' instead of giving left the value "1top=2". A value that needs either
                    // character must be quoted.
                    if (line[i] == u'"' || line[i] == u'=') fail(lineNo, i + 1, QStringLiteral("unexpected '%1' in value").arg(line[i]));
                    tok.valueCols.push_back(i + 1);
                    ++i;
                }
                tok.text = line.mid(s, i - s);
            }
        } else {
            tok.text = word;
        }
        out.push_back(std::move(tok));
    }
    return out;
}

// Finds an attribute and marks it as known to the statement, so each optional attribute has to be
// asked for before finish(), even when its value is not needed. The key must be given in lower
// case, as tokenize() stores it. The pointer leads into s.attrs; null means the attribute is
// absent, which differs from present but empty.
const Token *TemplateParser::attr(Stmt &s, const char *key) {
    const QString k = QString::fromLatin1(key);
    s.used.insert(k);
    for (const Token &t : s.attrs)
        if (t.key == k) return &t;
    return nullptr;
}

QString TemplateParser::str(Stmt &s, const char *key, const QString &def) {
    const Token *t = attr(s, key);
    return t ? t->text : def;
}

// The default is returned as it is, without the range check. A missing required attribute is
// reported at the keyword, a bad value at the value itself.
double TemplateParser::num(Stmt &s, const char *key, double def, bool required, const Range &range) {
    const Token *t = attr(s, key);
    if (!t) {
        if (required) fail(s.line, s.keyword.column, QStringLiteral("%1 needs %2=").arg(s.keyword.text, QString::fromLatin1(key)));
        return def;
    }
    bool ok = false;
    const double v = t->text.toDouble(&ok);
    if (!ok) fail(s.line, t->valueColumn, QStringLiteral("number expected for %1, found \"%2\"").arg(t->key, t->text));
    // The finiteness test is needed for nan, which compares false with both bounds and would
    // otherwise pass.
    if (!std::isfinite(v) || v < range.min || v > range.max)
        fail(s.line, t->valueColumn, QStringLiteral("%1 must be from %2 to %3%4, found \"%5\"")
                                         .arg(t->key, QString::number(range.min, 'f', 0),
                                              QString::number(range.max, 'f', 0), QLatin1String(range.unit), t->text));
    return v;
}

// An absent attribute means no. Any spelling outside the two lists is an error, not a no, so a
// typing slip cannot silently switch something off.
bool TemplateParser::yes(Stmt &s, const char *key) {
    const Token *t = attr(s, key);
    if (!t) return false;
    const QString v = t->text.toLower();
    if (v == u"yes" || v == u"true" || v == u"1") return true;
    if (v == u"no" || v == u"false" || v == u"0") return false;
    fail(s.line, t->valueColumn, QStringLiteral("yes or no expected for %1").arg(t->key));
}

void TemplateParser::needName(Stmt &s) {
    // Points just past the keyword, where the name belongs: for "band" at column 5 that is column
    // 9.
    if (s.name.isEmpty()) fail(s.line, s.keyword.column + int(s.keyword.text.size()), QStringLiteral("%1 needs a name").arg(s.keyword.text));
}

// Must come after every attribute of the statement has been read, since it rejects those attr()
// was not asked for. The first word is the name; a second one is an error.
void TemplateParser::finish(Stmt &s) {
    for (const Token &t : s.attrs)
        if (!s.used.contains(t.key)) fail(s.line, t.column, QStringLiteral("unknown attribute \"%1\" of %2").arg(t.key, s.keyword.text));
    if (s.words.size() > 1) fail(s.line, s.words[1].column, QStringLiteral("unexpected \"%1\"").arg(s.words[1].text));
}

// Leaves *a as it was when the word is unknown, and the caller reports it.
static bool parseAlign(const QString &v, Align *a) {
    const QString l = v.toLower();
    if (l == u"left") *a = Align::Left;
    else if (l == u"center" || l == u"centre") *a = Align::Center;
    else if (l == u"right") *a = Align::Right;
    else if (l == u"justify") *a = Align::Justify;
    else return false;
    return true;
}

void TemplateParser::uniqueName(Stmt &s) {
    needName(s);
    const QString k = s.name.toLower();
    if (names_.contains(k)) fail(s.line, s.nameColumn, QStringLiteral("duplicate name \"%1\"").arg(s.name));
    names_.insert(k);
}

// ---------------------------------------------------------------- statements

void TemplateParser::templateStmt(Stmt &s, Kind) {
    if (!t_->name.isEmpty()) misplaced(s);
    uniqueName(s);
    t_->name = s.name;
    // A file holds the template it is named after: one renamed or copied
    // over another would print the wrong report under the right name.
    if (!fileName_.isEmpty() && s.name.compare(fileName_, Qt::CaseInsensitive) != 0)
        fail(s.line, s.nameColumn, QStringLiteral("the template's name \"%1\" differs from its file's name \"%2\"")
                                       .arg(s.name, fileName_));
    finish(s);
}

void TemplateParser::paper(Stmt &s, Kind) {
    if (havePaper_) misplaced(s);
    havePaper_ = true;
    const Token *c = attr(s, "code");
    int code = 9;
    if (c) {
        bool ok = false;
        code = c->text.toInt(&ok);
        if (!ok || (code != 256 && code != 9 && code != -1))
            fail(s.line, c->valueColumn, QStringLiteral("paper code 256, 9 or -1 expected"));
    }
    t_->paperCode = code;
    const bool custom = code == 256;
    const double dw = code == -1 ? 215.9 : 210, dh = code == -1 ? 279.4 : 297;
    t_->pageWidth = num(s, "width", dw, custom, kPaperSide);
    t_->pageHeight = num(s, "height", dh, custom, kPaperSide);
    if (const Token *o = attr(s, "orientation")) {
        const QString v = o->text.toLower();
        if (v == u"portrait") t_->orientation = Orientation::Portrait;
        else if (v == u"landscape") t_->orientation = Orientation::Landscape;
        else if (v == u"default") t_->orientation = Orientation::Default;
        else fail(s.line, o->valueColumn, QStringLiteral("orientation portrait, landscape or default expected"));
    }
    finish(s);
}

void TemplateParser::params(Stmt &s, Kind) {
    if (!s.attrs.empty()) fail(s.line, s.attrs[0].column, QStringLiteral("params takes names only"));
    for (const Token &w : s.words) t_->params << w.text;
}

void TemplateParser::dataView(Stmt &s, Kind) {
    uniqueName(s);
    auto v = std::make_unique<DataView>();
    v->name = s.name;
    if (!attr(s, "connection")) fail(s.line, s.keyword.column, QStringLiteral("dataview needs connection="));
    v->connectionName = str(s, "connection");
    v->templateName = t_->name;
    finish(s);
    curView_ = v.get();
    t_->views.push_back(std::move(v));
}

void TemplateParser::field(Stmt &s, Kind) {
    needName(s);
    DataConnection::FieldInfo fi{s.name, db::FieldType::Text, 0};
    if (const Token *ty = attr(s, "type")) {
        fi.type = db::fieldTypeFromName(ty->text.toLower());
        if (fi.type == db::FieldType::Unknown)
            fail(s.line, ty->valueColumn, QStringLiteral("unknown field type \"%1\"").arg(ty->text));
    }
    const double size = num(s, "size", 0, false, kFieldSize);
    if (size != std::floor(size))
        fail(s.line, attr(s, "size")->valueColumn, QStringLiteral("field size must be a whole number"));
    fi.size = int(size);
    if (curView_->hasField(fi.name)) fail(s.line, s.nameColumn, QStringLiteral("duplicate field \"%1\"").arg(fi.name));
    finish(s);
    curView_->fields.push_back(fi);
}

void TemplateParser::page(Stmt &s, Kind) {
    if (havePage_) misplaced(s);
    havePage_ = true;
    uniqueName(s);
    t_->page.name = s.name;
    t_->page.clipMargins = yes(s, "clipmargins");
    finish(s);
}

void TemplateParser::region(Stmt &s, Kind) {
    uniqueName(s);
    Region r;
    r.name = s.name;
    r.left = num(s, "left", 0, true);
    r.top = num(s, "top", 0, true);
    r.width = num(s, "width", 0, true);
    r.height = num(s, "height", 0, true);
    if (r.height <= 0) fail(s.line, attr(s, "height")->valueColumn, QStringLiteral("region height must be positive"));
    finish(s);
    t_->page.regions.push_back(std::move(r));
    curRegion_ = &t_->page.regions.back();
}

void TemplateParser::band(Stmt &s, Kind) {
    uniqueName(s);
    auto b = std::make_unique<Band>();
    b->name = s.name;
    b->height = num(s, "height", 0, true);
    if (const Token *d = attr(s, "data")) {
        b->dataViewName = d->text;
        b->view = t_->findDataView(d->text);
        if (!b->view) fail(s.line, d->valueColumn, QStringLiteral("unknown data view \"%1\"").arg(d->text));
    }
    if (const Token *c = attr(s, "controller")) {
        b->controllerName = c->text;
        bandRefs_.push_back({b.get(), s.line, c->valueColumn});
    }
    if (const Token *r = attr(s, "role")) {
        const QString v = r->text.toLower();
        if (v == u"header") b->role = Band::Role::Header;
        else if (v == u"detail") b->role = Band::Role::Detail;
        else if (v == u"footer") b->role = Band::Role::Footer;
        else fail(s.line, r->valueColumn, QStringLiteral("role header, detail or footer expected"));
    }
    bandOccasions(s, *b);
    b->masterKey = str(s, "masterkey");
    b->detailKey = str(s, "detailkey");
    if (b->masterKey.isEmpty() != b->detailKey.isEmpty())
        fail(s.line, s.keyword.column, QStringLiteral("masterkey= and detailkey= go together"));
    finish(s);
    b->index = t_->bandCount_++;
    b->line = s.line;
    curBand_ = b.get();
    curRegion_->bands.push_back(std::move(b));
}

void TemplateParser::bandOccasions(Stmt &s, Band &b) {
    const Token *o = attr(s, "occasions");
    if (!o) return;
    b.occFirst = b.occNewPage = false;
    int col = o->valueColumn;
    for (const QString &part : o->text.split(u',')) {
        const QString v = part.trimmed().toLower();
        if (v == u"first") b.occFirst = true;
        else if (v == u"newpage") b.occNewPage = true;
        else fail(s.line, col, QStringLiteral("occasion first or newpage expected, found \"%1\"").arg(part));
        col += int(part.size()) + 1;
    }
}

void TemplateParser::elementStmt(Stmt &s, Kind parent) {
    uniqueName(s);
    if (parent == Kind::Page) return element(s, t_->page.elements);
    element(s, curBand_->elements);
    Element &e = curBand_->elements.back();
    if (!e.view) e.view = curBand_->view; // bare FIELD names read the band's view
}

void TemplateParser::element(Stmt &s, std::vector<Element> &into) {
    static const QHash<QString, ElementKind> kinds{
        {"text", ElementKind::Text},   {"datatext", ElementKind::DataText}, {"memo", ElementKind::Memo},
        {"datamemo", ElementKind::DataMemo}, {"line", ElementKind::Line}, {"hline", ElementKind::HLine},
        {"vline", ElementKind::VLine}, {"box", ElementKind::Box},         {"bitmap", ElementKind::Bitmap},
        {"metafile", ElementKind::MetaFile}};
    Element e;
    e.kind = kinds.value(s.keyword.text);
    needName(s);
    e.name = s.name;
    e.line = s.line;
    e.column = s.keyword.column;
    e.left = num(s, "left", 0, true, kPosition);
    e.top = num(s, "top", 0, true, kPosition);
    const bool textual = e.kind == ElementKind::Text || e.kind == ElementKind::DataText || e.isMemo();
    const bool sized = e.kind != ElementKind::Text && e.kind != ElementKind::DataText;
    const bool needsWidth = e.isMemo() || e.kind == ElementKind::Line || e.kind == ElementKind::HLine ||
                            e.kind == ElementKind::Box || e.kind == ElementKind::Bitmap || e.kind == ElementKind::MetaFile;
    const bool needsHeight = e.isMemo() || e.kind == ElementKind::Line || e.kind == ElementKind::VLine ||
                             e.kind == ElementKind::Box || e.kind == ElementKind::Bitmap || e.kind == ElementKind::MetaFile;
    if (e.kind != ElementKind::VLine) e.width = num(s, "width", 25.4, needsWidth);
    else e.width = 0;
    if (sized && e.kind != ElementKind::HLine) e.height = num(s, "height", 0, needsHeight);
    if (textual) elementText(s, e);
    elementSource(s, e);
    if (!e.viewName.isEmpty()) {
        e.view = t_->findDataView(e.viewName);
        if (!e.view) {
            const Token *v = attr(s, "view");
            fail(s.line, v->valueColumn, QStringLiteral("unknown data view \"%1\"").arg(e.viewName));
        }
    }
    finish(s);
    into.push_back(std::move(e));
}

// The font, colour and alignment of a text or memo.
void TemplateParser::elementText(Stmt &s, Element &e) {
    e.font.family = str(s, "font", QStringLiteral("Arial"));
    e.font.sizePt = float(num(s, "size", 10, false, kFontSize));
    e.font.bold = yes(s, "bold");
    e.font.italic = yes(s, "italic");
    if (const Token *c = attr(s, "color")) {
        const QString v = c->text;
        bool ok = v.size() == 7 && v[0] == u'#';
        const uint rgb = ok ? v.mid(1).toUInt(&ok, 16) : 0;
        if (!ok) fail(s.line, c->valueColumn, QStringLiteral("colour #rrggbb expected"));
        e.font.color = 0xff000000u | rgb;
    }
    if (const Token *a = attr(s, "align"))
        if (!parseAlign(a->text, &e.align)) fail(s.line, a->valueColumn, QStringLiteral("unknown alignment \"%1\"").arg(a->text));
}

// What the element prints: its text, expression, picture file or graphic field.
void TemplateParser::elementSource(Stmt &s, Element &e) {
    if (e.kind == ElementKind::Text || e.kind == ElementKind::Memo) {
        if (!attr(s, "text")) fail(s.line, s.keyword.column, QStringLiteral("%1 needs text=").arg(s.keyword.text));
        e.text = str(s, "text");
        if (e.kind == ElementKind::Text) e.truncate = yes(s, "truncate");
    }
    if (e.kind == ElementKind::DataText || e.kind == ElementKind::DataMemo) {
        const Token *x = attr(s, "expr");
        if (!x) fail(s.line, s.keyword.column, QStringLiteral("%1 needs expr=").arg(s.keyword.text));
        try {
            e.expr = Expression::parse(x->text);
        } catch (const ExpressionError &err) {
            const int col = err.offset < int(x->valueCols.size()) ? x->valueCols[size_t(err.offset)]
                            : x->valueCols.empty()                 ? x->valueColumn
                                                                   : x->valueCols.back() + 1;
            fail(s.line, col, QStringLiteral("expression: %1").arg(err.message));
        }
        e.viewName = str(s, "view");
        e.truncate = yes(s, "truncate");
    }
    if (e.kind == ElementKind::Bitmap) {
        if (!attr(s, "filelink")) fail(s.line, s.keyword.column, QStringLiteral("bitmap needs filelink="));
        e.fileLink = str(s, "filelink");
    }
    if (e.kind == ElementKind::MetaFile) {
        if (!attr(s, "view") || !attr(s, "field")) fail(s.line, s.keyword.column, QStringLiteral("metafile needs view= and field="));
        e.viewName = str(s, "view");
        e.field = str(s, "field");
    }
}

// ---------------------------------------------------------------- reading

// One line's statement: its keyword, then plain words (the name first), then
// attributes.
TemplateParser::Stmt TemplateParser::statement(const QString &raw, int lineNo, int indent) {
    std::vector<Token> toks = tokenize(raw, lineNo, indent);
    Stmt s;
    s.line = lineNo;
    s.indent = indent;
    s.keyword = toks[0];
    if (!s.keyword.key.isEmpty()) fail(lineNo, s.keyword.column, QStringLiteral("statement keyword expected"));
    s.keyword.text = s.keyword.text.toLower();
    for (size_t k = 1; k < toks.size(); ++k) {
        if (toks[k].key.isEmpty()) {
            if (!s.attrs.empty()) fail(lineNo, toks[k].column, QStringLiteral("unexpected \"%1\"").arg(toks[k].text));
            s.words.push_back(toks[k]);
        } else {
            for (const Token &a : s.attrs)
                if (a.key == toks[k].key) fail(lineNo, toks[k].column, QStringLiteral("attribute \"%1\" given twice").arg(a.key));
            s.attrs.push_back(toks[k]);
        }
    }
    if (!s.words.empty() && s.keyword.text != u"params") {
        s.name = s.words[0].text;
        s.nameColumn = s.words[0].column;
    }
    return s;
}

std::unique_ptr<Template> TemplateParser::run() {
    t_ = std::make_unique<Template>();
    t_->origin = origin_;
    struct Open { int indent; Kind kind; };
    std::vector<Open> stack;
    const QStringList lines = text_.split(u'\n');
    int lineNo = 0;
    for (QString raw : lines) {
        ++lineNo;
        if (raw.endsWith(u'\r')) raw.chop(1);
        int indent = 0;
        while (indent < raw.size() && raw[indent] == u' ') ++indent;
        if (indent < raw.size() && raw[indent] == u'\t') fail(lineNo, indent + 1, QStringLiteral("indent with spaces, not tabs"));
        if (indent == raw.size() || raw[indent] == u'#') continue;
        Stmt s = statement(raw, lineNo, indent);
        while (!stack.empty() && stack.back().indent >= indent) stack.pop_back();
        const Kind parent = stack.empty() ? Kind::None : stack.back().kind;
        const Statement *st = find(s.keyword.text);
        if ((!st || st->opens != Kind::Template) && t_->name.isEmpty())
            fail(lineNo, s.keyword.column, QStringLiteral("the file must begin with \"template NAME\""));
        if (!st) fail(lineNo, s.keyword.column, QStringLiteral("unknown statement \"%1\"").arg(s.keyword.text));
        if (!(st->parents & under({parent}))) misplaced(s);
        (this->*st->handle)(s, parent);
        stack.push_back({indent, st->opens});
    }
    if (t_->name.isEmpty()) fail(lineNo, 1, QStringLiteral("the file must begin with \"template NAME\""));
    if (!havePage_) fail(lineNo, 1, QStringLiteral("the template has no page"));
    linkControllers();
    sortBands();
    refuseLoops();
    return std::move(t_);
}

// ---------------------------------------------------------------- linking

// Controllers: a data band of the same region takes the band; one in another
// region (or a plain band) counts as none.
void TemplateParser::linkControllers() {
    for (const BandRef &ref : bandRefs_) {
        Band *found = nullptr;
        Region *foundRegion = nullptr;
        Region *ownRegion = nullptr;
        for (Region &r : t_->page.regions)
            for (auto &b : r.bands) {
                if (b->name.compare(ref.band->controllerName, Qt::CaseInsensitive) == 0) { found = b.get(); foundRegion = &r; }
                if (b.get() == ref.band) ownRegion = &r;
            }
        if (!found) fail(ref.line, ref.column, QStringLiteral("unknown controller band \"%1\"").arg(ref.band->controllerName));
        if (found == ref.band) fail(ref.line, ref.column, QStringLiteral("a band cannot control itself"));
        if (foundRegion == ownRegion && found->isData()) ref.band->controller = found;
    }
}

// Each band to its controller's headers, details or footers, or to its
// region's top level.
void TemplateParser::sortBands() {
    for (Region &r : t_->page.regions)
        for (auto &bp : r.bands) {
            Band *b = bp.get();
            if (!b->controller) { r.topLevel.push_back(b); continue; }
            Band::Role role = b->role;
            if (role == Band::Role::None) role = b->isData() ? Band::Role::Detail : Band::Role::Header;
            if (role == Band::Role::Detail && !b->isData())
                fail(b->line, 1, QStringLiteral("band \"%1\" is a detail but has no data view").arg(b->name));
            (role == Band::Role::Header ? b->controller->headers
             : role == Band::Role::Detail ? b->controller->details
                                          : b->controller->footers).push_back(b);
        }
}

// A controller chain that loops would never print; refuse it at load.
void TemplateParser::refuseLoops() {
    for (Region &r : t_->page.regions)
        for (auto &bp : r.bands) {
            int steps = 0;
            for (Band *c = bp->controller; c; c = c->controller)
                if (++steps > t_->bandCount_) fail(bp->line, 1, QStringLiteral("band \"%1\": controllers form a loop").arg(bp->name));
        }
}

// The empty file name switches off the check that the template is named after its file.
std::unique_ptr<Template> Template::parse(const QString &text, const QString &origin) {
    return TemplateParser(text, origin, {}).run();
}

// Reads nothing from disk: `text` is the content, and `path` serves the messages and the name
// check. The base name runs up to the last dot, so Invoice.v2.txt must hold the template
// Invoice.v2.
std::unique_ptr<Template> Template::parseFile(const QString &text, const QString &path) {
    return TemplateParser(text, path, QFileInfo(path).completeBaseName()).run();
}

} // namespace pr::report
