// The host's signature list read into its key table.
#include <gtest/gtest.h>

#include "reports/other/signaturelist.h"

using pr::orv::parseSignatureList;

namespace {

// n complete signatures, "L<i>=l<i>" ... joined by `eol`.
QString signatures(int n, const QString &eol) {
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        for (const char *k : {"L", "N", "D", "S"})
            lines << QStringLiteral("%1%2=%3%2").arg(QLatin1String(k)).arg(i).arg(QString::fromLatin1(k).toLower());
    return lines.join(eol);
}

} // namespace

TEST(SignatureList, CountsWholeSignaturesOverAnyLineBreak) {
    struct Case { QString text; int lines, signatures; } cases[] = {
        {signatures(2, "\r\n"), 8, 2},
        {signatures(2, "\n") + "\nx\ny\nz", 11, 2},          // a remainder of three lines is dropped
        {"L1=a\rN1=b\rD1=c", 3, 0},
        {signatures(1, "\r") + "\r\n", 4, 1},              // a last line break adds no line
        {"a\n\rb", 3, 0},                                   // LF then CR: an empty line between
        {"a\r\n\r\nb\n", 3, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        const auto list = parseSignatureList(c.text);
        EXPECT_EQ(list.lineCount, c.lines) << c.text.toStdString();
        EXPECT_EQ(list.signatureCount(), c.signatures) << c.text.toStdString();
    }
    const auto mixed = parseSignatureList("L1=1\rN1=Иван\nD1=01.02.2026\r\nS1=Валиден");
    EXPECT_EQ(mixed.value("N1"), QStringLiteral("Иван"));
    EXPECT_EQ(mixed.value("D1"), "01.02.2026");
    EXPECT_EQ(mixed.value("S1"), QStringLiteral("Валиден"));
}

TEST(SignatureList, KeysWithoutCaseFirstLineWinsValueAfterTheFirstEquals) {
    const auto list = parseSignatureList("d1=малко\nD1=второ\nN1=a=b==c\nL1=\nS1\n=x\n S2=y");
    struct Case { const char *key; QString value; } cases[] = {
        {"D1", QStringLiteral("малко")}, // lower-case key found; the repeated key's second line ignored
        {"d1", QStringLiteral("малко")},
        {"N1", "a=b==c"},                // everything after the first "="
        {"L1", ""},                      // present, empty
        {"S1", ""},                      // a line without "=" has no key
        {"S2", ""},                      // keys are not trimmed
        {" S2", "y"},
        {"L2", ""},                      // missing
    };
    for (const Case &c : cases)
        EXPECT_EQ(list.value(c.key), c.value) << c.key;
}
