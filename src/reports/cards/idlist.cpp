#include "reports/cards/idlist.h"

#include <QStringTokenizer>
#include <limits>

#include "platform/common/error.h"

namespace pr::cards {

namespace {

bool parseElement(QStringView s, int32_t *out) {
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    *out = int32_t(v);
    return true;
}

} // namespace

std::vector<int32_t> parseDocIdList(const QString &list) {
    std::vector<int32_t> ids;
    if (list.trimmed().isEmpty())
        return ids;
    // Read in place: a host's list of a hundred thousand ids is not first
    // made a hundred thousand strings.
    qsizetype n = 0;
    for (const QStringView element : QStringView(list).tokenize(u',')) {
        const QStringView e = element.trimmed();
        ++n;
        int32_t id = 0;
        if (!parseElement(e, &id)) {
            const QString shown = e.size() > 40 ? e.left(40).toString() + QStringLiteral("...") : e.toString();
            throw pr::Error(QStringLiteral("document id list: element %1 (\"%2\") is not a document id "
                                           "(a whole number of at most 32 bits); nothing was printed")
                                .arg(n)
                                .arg(shown));
        }
        ids.push_back(id);
    }
    return ids;
}

} // namespace pr::cards
