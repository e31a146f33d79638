#include "platform/report/memotext.h"

#include <algorithm>
#include <limits>

namespace pr::report {

namespace {

// Code page 1251, 0x80..0xBF (0xC0..0xFF are U+0410..U+044F).
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// `b` must lie in 0..255, which two hex digits guarantee. From 0xC0 up the mapping is a plain
// offset: 0xE0 gives 0x0410 + 0x20 = U+0430.
QChar cp1251(int b) {
    if (b < 0x80) return QChar(b);
    if (b >= 0xC0) return QChar(char16_t(0x0410 + (b - 0xC0)));
    return QChar(kCp1251High[b - 0x80]);
}

// Returns -1 for anything but a hex digit; rtfToPlain uses the same value for a position past the
// end, so one test covers both cases.
int hexVal(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Groups that open with these words hold tables, pictures or page furniture instead of body text,
// so rtfToPlain mutes them whole. The match is exact and case-sensitive.
bool isDestination(const QString &w) {
    static const char *const names[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                        "headerl", "headerr", "footerl", "footerr", "object", "listtable",
                                        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
                                        "datastore", "latentstyles", "pgdsctbl", "filetbl", "revtbl"};
    for (const char *n : names)
        if (w == QLatin1String(n)) return true;
    return false;
}

} // namespace

// One pass with a stack of group states: an opening brace copies the current state, so nested
// groups inherit `skip` and `uc`, and a closing brace brings the outer state back.
QString rtfToPlain(const QString &rtf) {
    QString out;
    const int n = int(rtf.size());
    struct Group { bool skip; int uc; };
    // The bottom entry stands for text outside any group and is never popped, so groups.back()
    // stays valid even with surplus closing braces.
    std::vector<Group> groups{{false, 1}};
    int skipChars = 0; // fallback characters after \uN
    int i = 0;
    // A muted group is tested first, so its characters do not use up the fallback count.
    auto putChar = [&](QChar c) {
        if (groups.back().skip) return;
        if (skipChars > 0) { --skipChars; return; }
        out += c;
    };
    while (i < n) {
        const QChar c = rtf[i];
        if (c == u'{') { groups.push_back(groups.back()); ++i; continue; }
        if (c == u'}') { if (groups.size() > 1) groups.pop_back(); ++i; continue; }
        // Raw line breaks only lay out the RTF source; paragraph breaks come from control words.
        if (c == u'\r' || c == u'\n') { ++i; continue; }
        if (c != u'\\') { putChar(c); ++i; continue; }
        // control sequence
        if (i + 1 >= n) break;
        const QChar d = rtf[i + 1];
        if (d == u'\\' || d == u'{' || d == u'}') { putChar(d); i += 2; continue; }
        if (d == u'\'') {
            const int h1 = i + 2 < n ? hexVal(rtf[i + 2]) : -1, h2 = i + 3 < n ? hexVal(rtf[i + 3]) : -1;
            // For \'e0 the digits are 14 and 0, so byte 224 is converted. Without two hex digits
            // only the backslash and the quote are dropped, and what follows is read as text.
            if (h1 >= 0 && h2 >= 0) { putChar(cp1251(h1 * 16 + h2)); i += 4; }
            else i += 2;
            continue;
        }
        // \* marks a destination that a reader may ignore, so the rest of the group is muted.
        if (d == u'*') { groups.back().skip = true; i += 2; continue; }
        if (d == u'~') { putChar(QChar(0x00A0)); i += 2; continue; }
        if (d == u'-' || d == u'_') { i += 2; continue; }
        if (d == u'\r' || d == u'\n') { putChar(u'\n'); i += 2; continue; } // "\<newline>" is \par
        if (!d.isLetter() || d.unicode() > 127) { i += 2; continue; }
        int j = i + 1;
        while (j < n && rtf[j].unicode() < 128 && rtf[j].isLetter()) ++j;
        const QString word = rtf.mid(i + 1, j - i - 1);
        int k = j;
        if (k < n && rtf[k] == u'-') ++k;
        while (k < n && rtf[k].isDigit()) ++k;
        // A minus without digits is not a parameter: k then goes back to j and the minus stays in
        // the text.
        bool hasNum = k > j && !(k == j + 1 && rtf[j] == u'-');
        const int num = hasNum ? rtf.mid(j, k - j).toInt() : 0;
        if (!hasNum) k = j;
        if (k < n && rtf[k] == u' ') ++k; // the delimiter belongs to the control word
        i = k;
        if (isDestination(word)) { groups.back().skip = true; continue; }
        if (word == u"par" || word == u"line" || word == u"sect" || word == u"page") putChar(u'\n');
        else if (word == u"tab") putChar(u'\t');
        else if (word == u"uc") groups.back().uc = num;
        else if (word == u"u") {
            // N is written as a signed 16-bit number, so -4051 stands for 65536 - 4051 = 61485.
            // The fallback count is set after putChar, or the character itself would be swallowed.
            putChar(QChar(char16_t(num < 0 ? num + 65536 : num)));
            skipChars = groups.back().skip ? 0 : groups.back().uc;
        } else if (word == u"emdash") putChar(QChar(0x2014));
        else if (word == u"endash") putChar(QChar(0x2013));
        else if (word == u"lquote") putChar(QChar(0x2018));
        else if (word == u"rquote") putChar(QChar(0x2019));
        else if (word == u"ldblquote") putChar(QChar(0x201C));
        else if (word == u"rdblquote") putChar(QChar(0x201D));
        else if (word == u"bullet") putChar(QChar(0x2022));
    }
    // The closing \par of the last paragraph does not open another one.
    while (out.endsWith(u'\n')) out.chop(1);
    return out;
}

// Keeps a pointer to the metrics that metricsFor returns, so they must outlive the cache.
WidthCache::WidthCache(const FontSpec &f) : m_(&metricsFor(f)) {
    lineHeight_ = m_->lineHeightMm;
    ascent_ = m_->ascentMm;
}

// Entries are never evicted; the prefixes tried while breaking a long word are stored as well.
double WidthCache::width(const QString &s) {
    auto it = widths_.constFind(s);
    if (it != widths_.constEnd()) return *it;
    const double w = m_->widthMm(s);
    widths_.insert(s, w);
    return w;
}

double WidthCache::measure(QStringView s) const { return s.isEmpty() ? 0 : m_->widthMm(s); }

namespace {

// A word longer than this is not measured whole: it is wider than any box
// (a sheet holds a few hundred characters a line), and a host's megabyte-long
// word would be shaped at once for nothing.
constexpr int kLongWord = 1024;
constexpr double kUnknownWidth = std::numeric_limits<double>::infinity();

// The longest start of `word` that fits in `room` (widths grow with the
// length of the start), searched from `guess` outwards, doubling the step,
// then halving it: the lines a long word is broken into hold about as many
// characters as the one before, so each costs a few short measures whatever
// the length of the word. `*width` gets the start's width.
int fittingStart(QStringView word, double room, int guess, WidthCache &wc, double *width) {
    const int n = int(word.size());
    int lo = 0, hi = n + 1; // the start of lo characters fits, that of hi does not (n + 1: none is known not to)
    double loWidth = 0;
    const auto fits = [&](int k) {
        const double w = wc.measure(word.left(k));
        if (w > room)
            return false;
        lo = k;
        loWidth = w;
        return true;
    };
    const int g = std::clamp(guess, 1, n);
    if (fits(g)) {
        for (int step = 1; lo < n; step *= 2)
            if (const int k = std::min(n, lo + step); !fits(k)) {
                hi = k;
                break;
            }
    } else {
        hi = g;
        for (int step = 1; hi > 1; step *= 2) {
            const int k = std::max(0, hi - step);
            if (k == 0 || fits(k))
                break;
            hi = k;
        }
    }
    while (hi - lo > 1 && lo < n)
        if (const int mid = lo + (hi - lo) / 2; !fits(mid))
            hi = mid;
    *width = loWidth;
    return lo;
}

// Every line is a piece of the paragraph (blanks are dropped only at a wrap
// and after the last word), so a line is given as its place in the text
// rather than built word by word. `p` is the paragraph, at `base` in the text.
void wrapParagraph(QStringView p, int base, double width, WidthCache &wc, std::vector<WrappedLine> &out) {
    const int n = int(p.size());
    const double eps = 1e-6;
    int from = 0, to = 0; // the line so far: p[from, to)
    double lineW = 0;
    bool hasWord = false, paragraphStart = true;
    int lastFit = 1; // characters of the last line a word was broken into
    auto cut = [&](int a, int b, bool end) { out.push_back({base + a, b - a, end}); };
    int i = 0;
    while (i < n) {
        const int bs = i;
        while (i < n && (p[i] == u' ' || p[i] == u'\t')) ++i;
        const int be = i;
        int ws = i;
        while (i < n && p[i] != u' ' && p[i] != u'\t') ++i;
        const int we = i;
        QStringView word = p.mid(ws, we - ws);
        double ww = word.isEmpty() ? 0 : word.size() > kLongWord ? kUnknownWidth : wc.width(word.toString());
        const double bw = be > bs ? wc.width(p.mid(bs, be - bs).toString()) : 0;
        if (!hasWord) {
            // Leading blanks of a paragraph are kept; blanks at a wrap are dropped.
            if (paragraphStart) { from = bs; to = be; lineW = bw; }
        } else if (word.isEmpty()) {
            continue; // trailing blanks
        } else if (lineW + bw + ww <= width + eps) {
            to = be;
            lineW += bw;
        } else {
            cut(from, to, false);
            from = to = ws;
            lineW = 0;
            paragraphStart = false;
        }
        // Here the line ends where the word begins (to == ws).
        // A word wider than the room is broken between characters; what is
        // left of it is measured only as far as the next line reaches.
        while (!word.isEmpty() && lineW + ww > width + eps && (lineW == 0 || !hasWord)) {
            double fitW = 0;
            int fit = fittingStart(word, width + eps - lineW, lastFit, wc, &fitW);
            if (fit >= word.size()) {
                ww = fitW;
                break;
            }
            if (fit == 0) fit = 1;
            lastFit = fit;
            cut(from, ws + fit, false);
            ws += fit;
            from = to = ws;
            lineW = 0;
            paragraphStart = false;
            word = p.mid(ws, we - ws);
            ww = kUnknownWidth;
        }
        to = we;
        lineW += ww;
        if (!word.isEmpty()) hasWord = true;
    }
    cut(from, to, true);
}

} // namespace

// Empty text gives no lines, while a trailing break in plain text gives a last empty line: "a\n"
// becomes two lines.
std::vector<WrappedLine> wrapText(const QString &text, double widthMm, WidthCache &wc, QString *plain) {
    std::vector<WrappedLine> out;
    *plain = text.startsWith(QLatin1String("{\\rtf")) ? rtfToPlain(text) : text;
    const QString &t = *plain;
    if (t.isEmpty()) return out;
    int s = 0;
    const int n = int(t.size());
    // Runs one step past the last character, so the final paragraph is closed without a break
    // after it.
    for (int i = 0; i <= n; ++i) {
        if (i < n && t[i] != u'\r' && t[i] != u'\n') continue;
        wrapParagraph(QStringView(t).mid(s, i - s), s, widthMm, wc, out);
        // Steps over the "\n" of a "\r\n" pair, which would otherwise count as a second break and
        // add an empty line.
        if (i < n && t[i] == u'\r' && i + 1 < n && t[i + 1] == u'\n') ++i;
        s = i + 1;
    }
    return out;
}

} // namespace pr::report
