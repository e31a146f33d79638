/*
 * Splits the host's text into lines in one pass, counting them and keeping the first value of each
 * case-folded key.
 */
#include "reports/other/signaturelist.h"

namespace pr::orv {

QString SignatureList::value(const QString &key) const { return values.value(key.toCaseFolded()); }

SignatureList parseSignatureList(const QString &text) {
    SignatureList list;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    while (p < end) {
        const QChar *start = p;
        const QChar *eq = nullptr;
        while (p < end && *p != u'\r' && *p != u'\n') {
            if (!eq && *p == u'=')
                eq = p;
            ++p;
        }
        // Blank lines and lines without "=" count too, so they also affect signatureCount.
        ++list.lineCount;
        if (eq) {
            // "L1=a=b" is stored as key "l1" with value "a=b".
            const QString key = QString(start, eq - start).toCaseFolded();
            if (!list.values.contains(key))
                list.values.insert(key, QString(eq + 1, p - eq - 1));
        }
        if (p < end && *p == u'\r')
            ++p;
        if (p < end && *p == u'\n')
            ++p;
    }
    return list;
}

} // namespace pr::orv
