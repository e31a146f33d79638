#pragma once
// The host's signature list: key=value lines, four keys per signature
// (L<i> level, N<i> signer, D<i> date, S<i> state).
#include <QHash>
#include <QString>

namespace pr::orv {

struct SignatureList {
    // Lines of the text (CR LF, LF or CR each end one; a last line break adds no line).
    int lineCount = 0;
    // Case-folded key -> value of the first line with that key.
    QHash<QString, QString> values;

    // Whole signatures the list describes: four lines each, a remainder dropped.
    int signatureCount() const { return lineCount / 4; }
    // Value of `key` without regard to case; empty when no line has it.
    QString value(const QString &key) const;
};

// One pass over the text: a line's key is what stands before its first "=",
// its value everything after; a line without "=" has no key. The first line
// of a key wins, so the table answers each lookup as a search from the top of
// the list would, without reading the list once per key.
SignatureList parseSignatureList(const QString &text);

} // namespace pr::orv
