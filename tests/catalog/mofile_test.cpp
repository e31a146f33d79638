// The MO reader: files msgfmt writes, both byte orders, and damaged files
// that must be refused without reading outside them.
#include <gtest/gtest.h>

#include "mo_fixture.h"

using pr::catalog::MoFile;
using namespace fixture;

namespace {

const Entries kEntries = {{"Дата", "Date"}, {"Относно", "Subject"}, {"Празно", ""}};

} // namespace

TEST(MoFile, ReadsWhatMsgfmtWrites)
{
    const QByteArray po = QByteArray(kPoHeader)
        + "msgid \"Дата\"\nmsgstr \"Date\"\n\n"
          "msgctxt \"card\"\nmsgid \"Номер\"\nmsgstr \"No.\"\n\n"
          "msgid \"ден\"\nmsgid_plural \"дни\"\nmsgstr[0] \"day\"\nmsgstr[1] \"days\"\n\n"
          "msgid \"Нищо\"\nmsgstr \"\"\n";
    for (const QStringList &args : {QStringList{}, QStringList{"--endianness=big"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QString error;
        const auto mo = MoFile::parse(msgfmt(po, args), &error);
        ASSERT_TRUE(mo) << error.toStdString();
        EXPECT_TRUE(mo->declaresUtf8());
        EXPECT_EQ(mo->lookup("Дата"), QString("Date"));
        EXPECT_EQ(mo->lookup("ден"), QString("day")); // singular key, first form
        EXPECT_FALSE(mo->lookup("Номер"));            // only under its context
        EXPECT_FALSE(mo->lookup("Нищо"));             // untranslated entries are not written
        EXPECT_FALSE(mo->lookup("Няма"));
    }
}

TEST(MoFile, BothByteOrdersReadAlike)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const auto mo = MoFile::parse(buildMo(kEntries, big));
        ASSERT_TRUE(mo);
        EXPECT_EQ(mo->count(), 4); // with the header entry
        EXPECT_EQ(mo->lookup("Относно"), QString("Subject"));
        EXPECT_FALSE(mo->lookup("Празно")); // an empty translation is no translation
        EXPECT_TRUE(mo->header().contains("charset=UTF-8"));
    }
}

TEST(MoFile, CharsetIsReadFromTheContentTypeLine)
{
    struct Case {
        QByteArray header;
        bool utf8;
    } cases[] = {
        {"Content-Type: text/plain; charset=UTF-8\n", true},
        {"Language: bg\ncontent-type: text/plain; charset=utf-8\n", true},
        {"Content-Type: text/plain; charset=CP1251\n", false},
        {"Content-Type: text/plain; charset=UTF-8x\n", false},
        {"Language: bg\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        const auto mo = MoFile::parse(buildMo(kEntries, false, c.header));
        ASSERT_TRUE(mo);
        EXPECT_EQ(mo->declaresUtf8(), c.utf8);
    }
    const auto headerless = MoFile::parse(buildMo({{"a", "b"}, {"", ""}}));
    ASSERT_TRUE(headerless);
    EXPECT_FALSE(headerless->declaresUtf8());
}

// Each case spoils a sound little-endian file in one way.
struct Damage {
    const char *name;
    std::function<void(QByteArray &)> spoil;
};

void PrintTo(const Damage &d, std::ostream *os)
{
    *os << d.name;
}

class DamagedMoFile : public testing::TestWithParam<Damage> {};

TEST_P(DamagedMoFile, IsRefused)
{
    QByteArray d = buildMo(kEntries);
    ASSERT_TRUE(MoFile::parse(d));
    GetParam().spoil(d);
    QString error;
    EXPECT_FALSE(MoFile::parse(d, &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {
// Entry 0 of the original table is the header's empty key (sorted first);
// entry 1 is a real key.
constexpr qsizetype kOrigLen1 = 28 + 8, kOrigOff1 = 28 + 12;
} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, DamagedMoFile, testing::Values(
    Damage{"TruncatedHeader", [](QByteArray &d) { d.truncate(27); }},
    Damage{"Empty", [](QByteArray &d) { d.clear(); }},
    Damage{"WrongMagic", [](QByteArray &d) { d[0] = 0x12; }},
    Damage{"UnknownRevision", [](QByteArray &d) { putU32(d, 4, 0x00020000, false); }},
    Damage{"OriginalTablePastEnd", [](QByteArray &d) { putU32(d, 12, quint32(d.size() - 8), false); }},
    Damage{"TranslationTablePastEnd", [](QByteArray &d) { putU32(d, 16, quint32(d.size()), false); }},
    Damage{"CountOverflowsTables", [](QByteArray &d) { putU32(d, 8, 0xFFFFFFFF, false); }},
    Damage{"OffsetPastEnd", [](QByteArray &d) { putU32(d, kOrigOff1, quint32(d.size() + 10), false); }},
    Damage{"OffsetWrapsAround", [](QByteArray &d) {
        putU32(d, kOrigOff1, 0xFFFFFFF0, false);
        putU32(d, kOrigLen1, 0x20, false);
    }},
    Damage{"LengthPastEnd", [](QByteArray &d) { putU32(d, kOrigLen1, quint32(d.size()), false); }},
    Damage{"MissingTerminatingZero", [](QByteArray &d) {
        d[getU32(d, kOrigOff1) + getU32(d, kOrigLen1)] = 'x';
    }},
    Damage{"TruncatedLastString", [](QByteArray &d) { d.chop(1); }}),
    [](const testing::TestParamInfo<Damage> &i) { return std::string(i.param.name); });

// Every shorter prefix of a sound file lacks at least the last string's zero;
// every number of the header and tables set to an extreme value must leave
// the reader inside the file (run under the address sanitizer to see it).
TEST(MoFile, EveryTruncationIsRefusedAndNoNumberLeadsOutside)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const QByteArray sound = buildMo(kEntries, big);
        for (qsizetype n = 0; n < sound.size(); ++n) {
            // An exact-size copy, so that a read past the end is past the allocation.
            const QByteArray cut(sound.constData(), n);
            EXPECT_FALSE(MoFile::parse(cut)) << "prefix of " << n << " bytes";
        }
        const quint32 size = quint32(sound.size());
        const qsizetype numbers = 28 + 2 * 8 * 4; // header and both tables
        for (qsizetype at = 4; at < numbers; at += 4) {
            for (quint32 v : {0u, 1u, size - 1, size, size + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
                QByteArray d = sound;
                putU32(d, at, v, big);
                if (const auto mo = MoFile::parse(d)) {
                    for (const auto &e : kEntries)
                        (void)mo->lookup(e.first);
                    (void)mo->declaresUtf8();
                }
            }
        }
    }
}
