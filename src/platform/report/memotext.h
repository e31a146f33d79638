#pragma once
// Memo text: rich text reduced to plain paragraphs, and word wrapping to a width.
#include <QHash>
#include <QString>
#include <vector>
#include "platform/text/metrics.h"

namespace pr::report {

// The plain text of an RTF document: control words and groups stripped,
// \par and \line become "\n", \'hh is a CP1251 character, \uN a Unicode one.
QString rtfToPlain(const QString &rtf);

// Measures text in one font, remembering the width of every word it has seen
// (a register repeats the same words on every page).
class WidthCache {
public:
    explicit WidthCache(const FontSpec &f);
    double width(const QString &s);
    // Measured without being remembered: the pieces of a word broken across
    // lines are met once.
    double measure(QStringView s) const;
    double lineHeight() const { return lineHeight_; }
    double ascent() const { return ascent_; }

private:
    const TextMetrics *m_;
    QHash<QString, double> widths_;
    double lineHeight_, ascent_;
};

// One line of a wrapped text: a piece of the plain text wrapText gave back.
struct WrappedLine {
    int from, length;
    bool paragraphEnd; // last line of its paragraph (not stretched when justified)
};

// Word wrap to widthMm. Explicit breaks are "\r\n", "\r" and "\n"; a word
// longer than the width is broken between characters. A text that begins with
// "{\rtf" is wrapped as its plain text. `plain` receives the text the lines
// are pieces of (the text itself, shared, unless it was rich text).
std::vector<WrappedLine> wrapText(const QString &text, double widthMm, WidthCache &wc, QString *plain);

} // namespace pr::report
