// The row store gives back every value as it was put in, whatever form it is
// kept in, and a rewritten cell holds only its last value.
#include "platform/db/rowstore.h"

#include "platform/common/onebyte.h"

#include <QByteArray>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <set>

using pr::db::RowStore;

namespace {

QString longText(QChar c, int n) { return QString(n, c); }

TEST(RowStore, EveryKindReadsBackAsStored) {
    const QString cyrillic = QStringLiteral("Мария Иванова, ул. „Шипка“ № 5 ѿ"); // ѿ needs UTF-16
    const QVariant cases[] = {
        QVariant(),
        QVariant(qint64(-9007199254740993)),
        QVariant(3.25),
        QVariant(true),
        QVariant(false),
        QVariant(QStringLiteral("94-00-000001 Café")),
        QVariant(QStringLiteral("Ѐѐ заявление за издаване џ, „Шипка“ № 5 — ¦")), // one byte a character
        QVariant(cyrillic),
        QVariant(QString()), // an empty text is a text, not null
        QVariant(QByteArray("\x00\x01\xff", 3)),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QTime(23, 59, 58, 7)),
        QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5, 120))),
        QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30), QTimeZone::utc())),
        QVariant(longText(u'ж', 70000)), // beyond the arena's largest item
        QVariant(QByteArray(200000, 'b')),
        QVariant(QStringList{QStringLiteral("a")}),
    };
    RowStore rows(int(std::size(cases)));
    std::vector<QVariant> row(std::begin(cases), std::end(cases));
    for (int i = 0; i < 3; ++i)
        rows.appendRow(std::vector<QVariant>(row));
    ASSERT_EQ(rows.rows(), 3);
    for (int r = 0; r < rows.rows(); ++r)
        for (int c = 0; c < rows.columns(); ++c) {
            SCOPED_TRACE(c);
            const QVariant v = rows.value(r, c);
            EXPECT_EQ(v.isNull(), cases[c].isNull());
            if (cases[c].isNull())
                continue;
            EXPECT_EQ(v.metaType(), cases[c].metaType());
            EXPECT_EQ(v, cases[c]);
            if (cases[c].metaType().id() == QMetaType::QDateTime)
                EXPECT_EQ(v.toDateTime().timeSpec(), cases[c].toDateTime().timeSpec());
        }
    // Small integers of any width read back as the one integer form.
    rows.set(0, 1, QVariant(int(7)));
    EXPECT_EQ(rows.value(0, 1).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(rows.date(0, 10), QDate(2024, 2, 29));
    EXPECT_EQ(rows.time(0, 12), QTime(14, 30, 5, 120));
    EXPECT_EQ(rows.date(0, 12), QDate(2024, 3, 5));
}

// Every byte of the one-byte form stands for one character of its own, and
// characters outside it have no byte.
TEST(RowStore, OneByteFormIsOneToOne) {
    std::set<char16_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char16_t c = pr::onebyte::decode(uint8_t(b));
        EXPECT_TRUE(seen.insert(c).second) << b;
        EXPECT_EQ(pr::onebyte::encode(c), b) << b;
    }
    for (const char16_t c : {u'\u00e9', u'\u0460', u'\u047f', u'\u2028', u'\ufffd', u'\u00ff'})
        EXPECT_EQ(pr::onebyte::encode(c), -1) << int(c);
}

// At the edges of the one-byte form, through the row store's own fast path
// (letters only) and its sign lookup: what fits is kept a byte a character,
// its neighbours outside are kept as they are, and each reads back the same.
TEST(RowStore, OneByteFormEdgesReadBackAndTakeTheirForm) {
    using Kind = RowStore::Kind;
    struct Case { char16_t c; Kind alone, withLetter; };
    std::vector<Case> cases = {
        {u'\u03ff', Kind::Utf16, Kind::Utf16},        {u'\u0400', Kind::Cyrillic8, Kind::Cyrillic8},
        {u'\u045f', Kind::Cyrillic8, Kind::Cyrillic8}, {u'\u0460', Kind::Utf16, Kind::Utf16},
        {u'\u007f', Kind::Latin1, Kind::Cyrillic8},    {u'\u00ff', Kind::Latin1, Kind::Utf16},
    };
    for (const char16_t sign : pr::onebyte::kSigns)
        cases.push_back({sign, sign < 0x100 ? Kind::Latin1 : Kind::Cyrillic8, Kind::Cyrillic8});
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.c));
        const QString alone(QChar(c.c)), withLetter = QStringLiteral("Ж") + QChar(c.c) + QStringLiteral("я");
        RowStore rows(2);
        rows.appendRow({QVariant(alone), QVariant(withLetter)});
        EXPECT_EQ(rows.value(0, 0).toString(), alone);
        EXPECT_EQ(rows.value(0, 1).toString(), withLetter);
        EXPECT_EQ(rows.kind(0, 0), c.alone);
        EXPECT_EQ(rows.kind(0, 1), c.withLetter);
    }
}

TEST(RowStore, RewritingACellKeepsOnlyTheLastValueAndItsMemory) {
    RowStore rows(2);
    rows.appendRow();
    EXPECT_TRUE(rows.isNull(0, 0));
    rows.set(0, 0, QStringLiteral("първи"));
    const size_t once = rows.bytes();
    for (int i = 0; i < 1000; ++i)
        rows.set(0, 0, QStringLiteral("текст %1").arg(i % 10));
    rows.set(0, 0, QStringLiteral("последен"));
    rows.set(0, 1, longText(u'x', 100000));
    rows.set(0, 1, QVariant(5));
    EXPECT_EQ(rows.value(0, 0).toString(), QStringLiteral("последен"));
    EXPECT_EQ(rows.value(0, 1).toLongLong(), 5);
    EXPECT_LT(rows.bytes(), once + 64);
    rows.set(0, 0, QVariant());
    EXPECT_TRUE(rows.isNull(0, 0));
    rows.clear();
    EXPECT_EQ(rows.rows(), 0);
    EXPECT_EQ(rows.columns(), 2);
}

TEST(RowStore, ManyRowsSpanArenaBlocks) {
    RowStore rows(2);
    for (int i = 0; i < 60000; ++i)
        rows.appendRow({QStringLiteral("ред номер %1 от дълъг регистър").arg(i), QVariant(qint64(i))});
    for (int i = 0; i < 60000; i += 997) {
        EXPECT_EQ(rows.value(i, 0).toString(), QStringLiteral("ред номер %1 от дълъг регистър").arg(i));
        EXPECT_EQ(rows.value(i, 1).toLongLong(), i);
    }
    EXPECT_LT(rows.bytes(), size_t(60000) * 80);
}

// A column holds four-byte slots until a value needs eight; then every row
// already there must read back as it was, negatives and texts included.
TEST(RowStore, AColumnWidenedLateKeepsEveryEarlierValue) {
    const QVariant late[] = {QVariant(qint64(1) << 40), QVariant(-2.5), QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4)))};
    for (const QVariant &wide : late) {
        SCOPED_TRACE(wide.toString().toStdString());
        RowStore rows(3);
        const int n = 9000; // several chunks
        auto small = [](int i) { return QVariant(qint64(i % 2 ? -i : i)); };
        for (int i = 0; i < n; ++i)
            rows.appendRow({small(i), QStringLiteral("ред %1").arg(i), QVariant(QDate(2020, 1, 1).addDays(i))});
        const size_t narrow = rows.bytes();
        rows.set(n - 1, 0, wide);
        rows.appendRow({wide, QStringLiteral("последен")});
        EXPECT_EQ(rows.value(n - 1, 0), wide);
        EXPECT_EQ(rows.value(n, 0), wide);
        for (int i = 0; i < n - 1; i += 7) {
            ASSERT_EQ(rows.value(i, 0), small(i)) << i;
            ASSERT_EQ(rows.value(i, 1).toString(), QStringLiteral("ред %1").arg(i)) << i;
            ASSERT_EQ(rows.date(i, 2), QDate(2020, 1, 1).addDays(i)) << i;
        }
        EXPECT_EQ(rows.value(n, 1).toString(), QStringLiteral("последен"));
        EXPECT_TRUE(rows.isNull(n, 2));
        EXPECT_GT(rows.bytes(), narrow + size_t(n) * 3); // the column's slots grew by four bytes a row
    }
}

// Repeated short texts are kept once; rewriting a cell that shares its text
// with an earlier row leaves that row's text as it was.
TEST(RowStore, RepeatedTextsAreSharedAndStayTheirOwn) {
    const QString statuses[] = {QStringLiteral("в срок"), QStringLiteral("просрочена"), QStringLiteral("closed")};
    RowStore rows(2);
    for (int i = 0; i < 20000; ++i)
        rows.appendRow({statuses[i % 3], QVariant(qint64(i))});
    EXPECT_LT(rows.bytes(), size_t(20000) * 2 * 9 + 64 * 1024); // the cells, and the texts hardly at all
    for (int i = 0; i < 20000; i += 1999)
        EXPECT_EQ(rows.value(i, 0).toString(), statuses[i % 3]);
    // The row being edited takes an earlier row's text, then changes it.
    rows.appendRow();
    const int last = rows.rows() - 1;
    rows.set(last, 0, statuses[1]);
    rows.set(last, 0, QStringLiteral("друг"));
    rows.set(last, 0, statuses[0]);
    rows.set(last, 0, QStringLiteral("трети"));
    EXPECT_EQ(rows.value(last, 0).toString(), QStringLiteral("трети"));
    for (int i = 19990; i < 20000; ++i)
        EXPECT_EQ(rows.value(i, 0).toString(), statuses[i % 3]) << i;
    rows.appendRow({QStringLiteral("трети")});
    rows.set(last + 1, 0, QStringLiteral("x"));
    EXPECT_EQ(rows.value(last, 0).toString(), QStringLiteral("трети"));
}

} // namespace
