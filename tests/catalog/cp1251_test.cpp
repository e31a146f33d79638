// Code page 1251: the table against the C library's converter, the round
// trip of every byte, and what cannot be encoded.
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/catalog/catalog.h"

using namespace pr::catalog;

namespace {

// One byte decoded by glibc's CP1251 converter; nullopt when it rejects it.
std::optional<char32_t> iconvDecode(unsigned char b)
{
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[1] = {char(b)};
    char out[8] = {};
    char *ip = in, *op = out;
    size_t il = 1, ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || ol != 4)
        return std::nullopt;
    return char32_t(uchar(out[0]) | uchar(out[1]) << 8 | uchar(out[2]) << 16 | uchar(out[3]) << 24);
}

} // namespace

TEST(Cp1251, EveryDefinedByteMatchesTheCLibraryTable)
{
    if (iconv_t cd = iconv_open("UTF-32LE", "CP1251"); cd == iconv_t(-1))
        GTEST_SKIP() << "no CP1251 converter in the C library";
    else
        iconv_close(cd);
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue; // undefined in the code page: see the next test
        const auto expected = iconvDecode(uchar(b));
        ASSERT_TRUE(expected) << "byte " << b;
        const QString got = fromCp1251(QByteArray(1, char(b)));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(char32_t(got[0].unicode()), *expected) << "byte 0x" << std::hex << b;
    }
}

TEST(Cp1251, AllBytesSurviveTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1251(text), all);
    // The undefined byte stands for the C1 control of the same number.
    EXPECT_EQ(text[0x98].unicode(), 0x0098);
    EXPECT_EQ(throughCp1251(text), text);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    const QString text = QString::fromUtf8("Дата € № ę ✓ 😀 ") + QChar(0xD800) + "ё";
    EXPECT_EQ(throughCp1251(text), QString::fromUtf8("Дата € № ? ? ? ?ё"));
    EXPECT_EQ(toCp1251(QString::fromUtf8("Ая")), QByteArray("\xC0\xFF"));
}

TEST(Cp1251, NullPointerReadsAsEmpty)
{
    EXPECT_TRUE(fromCp1251(static_cast<const char *>(nullptr)).isEmpty());
    EXPECT_EQ(fromCp1251("\xC4\xE0\xF2\xE0"), QString::fromUtf8("Дата"));
}
