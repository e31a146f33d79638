// Pagination rules: sheets, occasions, data bands, growth, splitting, page numbers.
#include "report_fixture.h"
#include "platform/report/memotext.h"

using namespace rtest;

namespace {

QStringList rowsOf(int n, const QString &prefix = "R") {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << prefix + QString::number(i);
    return out;
}

std::vector<QStringList> column(const QStringList &values) {
    std::vector<QStringList> rows;
    for (const QString &v : values) rows.push_back({v});
    return rows;
}

} // namespace

// Region 32 mm: Head (8, first+newpage), Cont (4, newpage only), rows of 10,
// Tail (5). Sheet 1: Head R1 R2; then Head Cont and two rows per sheet; the
// last sheet adds Tail. Page elements and the never-full footer region print
// on every sheet; page numbers count the continuation sheets.
TEST(Layout, ContinuationSheetsRepeatNewPageBandsAndNumberEverySheet) {
    Rig run;
    auto t = table("T", {"NAME"}, column(rowsOf(7)));
    int reads = 0;
    t->findField("NAME")->setOnGetText([&](const pr::db::Field &f, bool) {
        ++reads;
        return f.asString();
    });
    run.connect("Conn", t.get());
    auto doc = run.layout(R"(
template T
  dataview V connection=Conn
    field NAME
  page Page1
    text Title left=10 top=5 text="Title"
    region Body left=10 top=20 width=180 height=32
      band Head height=8 occasions=first,newpage
        text H left=0 top=0 text="Head"
      band Cont height=4 occasions=newpage
        text C left=0 top=0 text="Cont"
      band Rows height=10 data=V
        datatext N left=5 top=1 expr="NAME"
      band Tail height=5
        text E left=0 top=0 text="Tail"
    region Foot left=10 top=280 width=180 height=10
      band F height=10
        datatext P left=0 top=0 width=60 expr="'Page ' + Report.CurrentPage + ' of ' + Report.TotalPages;"
)");
    ASSERT_EQ(doc->pages.size(), 4u);
    const std::vector<QStringList> want{
        {"Title", "Head", "R1", "R2", "Page 1 of 4"},
        {"Title", "Head", "Cont", "R3", "R4", "Page 2 of 4"},
        {"Title", "Head", "Cont", "R5", "R6", "Page 3 of 4"},
        {"Title", "Head", "Cont", "R7", "Tail", "Page 4 of 4"},
    };
    for (size_t s = 0; s < 4; ++s) EXPECT_EQ(textList(*doc, s), want[s]) << "sheet " << s + 1;
    EXPECT_EQ(reads, 7) << "each row read once: the sheet count needs no second pass";
    // Bands stack from the region's top; band elements are band-relative.
    EXPECT_FLOAT_EQ(findText(*doc, 0, "R1")->y, 20 + 8 + 1);
    EXPECT_FLOAT_EQ(findText(*doc, 0, "R2")->y, 20 + 18 + 1);
    EXPECT_FLOAT_EQ(findText(*doc, 0, "R1")->x, 15);
    EXPECT_FLOAT_EQ(findText(*doc, 1, "Cont")->y, 28);
    EXPECT_FLOAT_EQ(findText(*doc, 1, "R3")->y, 20 + 12 + 1);
    EXPECT_FLOAT_EQ(findText(*doc, 3, "Tail")->y, 20 + 22);
    EXPECT_FLOAT_EQ(findText(*doc, 2, "Page 3 of 4")->y, 280);
}

// A band that does not fit after another band of the same kind printed on the
// sheet moves whole; one that needs more than the room but has at least its
// designed height left, printed first on the sheet, is split.
TEST(Layout, FittingMovesOrSplits) {
    const double lh = lineHeight();
    Rig run;
    // Row 1 grows to 6 lines; row 2 to 3 lines.
    auto t = table("T", {"TXT"}, column({"a\nb\nc\nd\ne\nf", "g\nh\ni"}));
    run.connect("Conn", t.get());
    const QString tpl = QStringLiteral(R"(
template T
  dataview V connection=Conn
    field TXT type=memo
  page Page1
    region Body left=0 top=10 width=200 height=%1
      band Top height=%2
        text X left=0 top=0 text="Top"
      band Rows height=6 data=V
        datamemo M left=0 top=0 width=100 height=%3 expr="TXT"
        vline L left=150 top=0 height=6
)");
    // Room after Top is 2.5 lines; row 1 (6 lines) is split there: a, b on sheet 1.
    auto doc = run.layout(tpl.arg(8.5 * lh).arg(6 * lh).arg(lh));
    ASSERT_EQ(doc->pages.size(), 2u);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"Top", "a", "b"}));
    EXPECT_EQ(textList(*doc, 1), (QStringList{"c", "d", "e", "f", "g", "h", "i"}));
    // The rest continues at the region's top.
    EXPECT_NEAR(findText(*doc, 1, "c")->y, 10, 1e-4);
    // The rest is as tall as the remaining lines plus the band below the memo.
    EXPECT_NEAR(findText(*doc, 1, "g")->y, 10 + 4 * lh + (6 - lh), 1e-3);
    // Lines keep their designed length on both parts.
    for (const Primitive &p : doc->pages[0].prims)
        if (p.kind == PrimKind::Line) {
            EXPECT_FLOAT_EQ(p.h, 6);
        }

    // Room after Top less than the designed height: the band moves whole.
    auto moved = run.layout(tpl.arg(6 * lh + 5).arg(6 * lh).arg(lh));
    ASSERT_GE(moved->pages.size(), 2u);
    EXPECT_EQ(textList(*moved, 0), (QStringList{"Top"}));
    EXPECT_EQ(textList(*moved, 1).first(), "a");
}

// A data band over no rows prints nothing of its group (not even its header
// and footer); the bands after it start where it would have; page elements print.
TEST(Layout, EmptyDataBandPrintsNothingOfItsGroup) {
    Rig run;
    auto t = table("T", {"NAME"});
    run.connect("Conn", t.get());
    auto doc = run.layout(R"(
template T
  dataview V connection=Conn
    field NAME
  page Page1
    text Title left=10 top=5 text="Title"
    region Body left=10 top=20 width=180 height=200
      band Hdr height=7 controller=Rows role=header
        text H left=0 top=0 text="Header"
      band Rows height=10 data=V
        datatext N left=0 top=0 expr="NAME"
      band Ftr height=7 controller=Rows role=footer
        text F left=0 top=0 text="Footer"
      band After height=5
        text A left=0 top=0 text="After"
)");
    ASSERT_EQ(doc->pages.size(), 1u);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"Title", "After"}));
    EXPECT_FLOAT_EQ(findText(*doc, 0, "After")->y, 20);
}

// Body header, rows each followed by their detail rows (detail key equal to the
// master key, names without regard to case), body footer; a detail over no
// matching rows prints nothing, not even its own header.
TEST(Layout, MasterDetailFiltersByKeys) {
    Rig run;
    auto m = table("M", {"id", "name"}, {{"1", "A"}, {"2", "B"}, {"3", "C"}});
    auto d = table("D", {"mid", "txt"}, {{"2", "x"}, {"1", "y"}, {"2", "z"}, {"4", "w"}});
    run.connect("MC", m.get());
    run.connect("DC", d.get());
    auto doc = run.layout(R"(
template T
  dataview MV connection=MC
    field id
    field name
  dataview DV connection=DC
    field mid
    field txt
  page Page1
    region Body left=0 top=0 width=200 height=250
      band Hdr height=5 controller=Master role=header
        text H left=0 top=0 text="Hdr"
      band Master height=5 data=MV
        datatext N left=0 top=0 expr="NAME"
      band Det height=5 data=DV controller=Master masterkey=ID detailkey=MID
        datatext X left=10 top=0 expr="'- ' + DV.TXT"
      band DetHdr height=5 controller=Det role=header
        text DH left=10 top=0 text="details"
      band Ftr height=5 controller=Master role=footer
        text F left=0 top=0 text="Ftr"
)");
    EXPECT_EQ(textList(*doc, 0),
              (QStringList{"Hdr", "A", "details", "- y", "B", "details", "- x", "- z", "C", "Ftr"}));
    const auto shown = texts(*doc, 0);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_FLOAT_EQ(shown[i].p->y, 5 * i) << shown[i].text.toStdString();
}

namespace {

using Rows = std::vector<std::vector<QVariant>>;

// A master band over (K, T) rows with a detail band keyed on K; `stable`
// lets the engine find details by key, else it reads every detail row.
QStringList printMasterDetail(const Rows &master, const Rows &detail, bool stable, const char *moreBands = "") {
    // A connection that admits its rows may change: the engine reads them one by one.
    struct Unstable : CustomConnection {
        using CustomConnection::CustomConnection;
        bool stableRows() const override { return false; }
    };
    const std::vector<DataConnection::FieldInfo> cols{{"K", FieldType::Text, 0}, {"T", FieldType::Text, 0}};
    Rig run;
    auto m = std::make_unique<CustomConnection>("MC", cols);
    m->onGetRows = [&] { return master; };
    std::unique_ptr<CustomConnection> d =
        stable ? std::make_unique<CustomConnection>("DC", cols) : std::make_unique<Unstable>("DC", cols);
    d->onGetRows = [&] { return detail; };
    run.add(std::move(m));
    run.add(std::move(d));
    auto doc = run.layout(QStringLiteral(R"(
template T
  dataview MV connection=MC
    field K
    field T
  dataview DV connection=DC
    field K
    field T
  page Page1
    region Body left=0 top=0 width=200 height=250
      band Master height=5 data=MV
        datatext N left=0 top=0 expr="T"
      band Det height=5 data=DV controller=Master masterkey=K detailkey=K
        datatext X left=10 top=0 expr="T"
)") + QString::fromUtf8(moreBands));
    return textList(*doc, 0);
}

} // namespace

// Detail rows found by key give what reading every row gives: numbers equal
// as numbers, texts as texts, a null key matches nothing, keys of mixed kinds
// compare as texts.
TEST(Layout, DetailKeysCompareLikeReadingEveryRow) {
    struct Case { const char *what; Rows master, detail; QStringList want; };
    const std::vector<Case> cases{
        {"integers and doubles", {{1, "A"}, {2, "B"}}, {{2.0, "b1"}, {1, "a1"}, {2, "b2"}}, {"A", "a1", "B", "b1", "b2"}},
        {"texts", {{"x", "A"}, {"", "E"}}, {{"", "e1"}, {"x", "a1"}, {"X", "no"}}, {"A", "a1", "E", "e1"}},
        {"null keys", {{QVariant(), "N"}, {1, "A"}}, {{QVariant(), "n1"}, {1, "a1"}}, {"N", "A", "a1"}},
        {"mixed kinds", {{2, "A"}, {"0.5", "H"}}, {{"2", "a1"}, {0.5, "h1"}, {2, "a2"}}, {"A", "a1", "a2", "H", "h1"}},
        {"text master, number details", {{"2", "A"}}, {{2, "a1"}, {3, "no"}}, {"A", "a1"}},
    };
    for (const Case &c : cases)
        for (bool stable : {true, false})
            EXPECT_EQ(printMasterDetail(c.master, c.detail, stable), c.want)
                << c.what << (stable ? " (by key)" : " (every row)");
}

// After a detail's last row its footer reads the connection at its end,
// whether the rows were found by key or by reading every row.
TEST(Layout, DetailFooterReadsTheSameOnBothPaths) {
    const Rows master{{"1", "A"}, {"2", "B"}}, detail{{"1", "a"}, {"1", "b"}, {"2", "c"}};
    const char *footer = "      band DetFtr height=5 controller=Det role=footer\n"
                         "        datatext F left=10 top=0 expr=\"'end ' + DV.T + '|'\"\n";
    const QStringList byKey = printMasterDetail(master, detail, true, footer);
    EXPECT_EQ(byKey, printMasterDetail(master, detail, false, footer));
    EXPECT_EQ(byKey, (QStringList{"A", "a", "b", "end |", "B", "c", "end |"}));
}

// Rule 6: a band is as tall as its designed height or as its tallest memo's
// text plus what lies below the memo; lines keep their designed length.
TEST(Layout, MemosGrowTheirBand) {
    const double lh = lineHeight();
    struct Case { const char *what; QString text; double memoHeight; double expectBand; };
    const std::vector<Case> cases{
        {"short text: designed height", "one", 2 * lh, 20},
        {"empty text: designed height", "", 2 * lh, 20},
        {"five lines", "1\n2\n3\n4\n5", 2 * lh, 20 + 3 * lh},
        {"memo taller than its text", "1\n2", 4 * lh, 20},
    };
    for (const Case &c : cases) {
        Rig run;
        auto t = table("T", {"TXT"}, column({c.text}), FieldType::Memo);
        run.connect("Conn", t.get());
        auto doc = run.layout(QStringLiteral(R"(
template T
  dataview V connection=Conn
    field TXT type=memo
  page Page1
    region Body left=0 top=10 width=200 height=250
      band Rows height=20 data=V
        datamemo M left=0 top=3 width=80 height=%1 expr="TXT"
        vline L left=90 top=0 height=20
        hline H left=0 top=19 width=100
        box B left=100 top=2 width=10 height=10
      band After height=5
        text A left=0 top=0 text="After"
)").arg(c.memoHeight));
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(findText(*doc, 0, "After")->y, 10 + c.expectBand, 1e-3);
        for (const Primitive &p : doc->pages[0].prims) {
            if (p.kind == PrimKind::Line && p.w == 0) {
                EXPECT_FLOAT_EQ(p.h, 20);
            }
            if (p.kind == PrimKind::Line && p.h == 0) {
                EXPECT_FLOAT_EQ(p.w, 100);
                EXPECT_FLOAT_EQ(p.y, 29);
            }
            if (p.kind == PrimKind::Rect) {
                EXPECT_FLOAT_EQ(p.h, 10);
            }
        }
    }
}

// A band far taller than the region continues over several sheets, its memo
// lines in order, each sheet numbered; the repeated heading stays on top.
TEST(Layout, LongBandSplitsOverSheetsWithItsLinesInOrder) {
    const double lh = lineHeight();
    QStringList lines;
    for (int i = 1; i <= 30; ++i) lines << QStringLiteral("line%1").arg(i);
    Rig run;
    auto t = table("T", {"TXT"}, column({lines.join('\n')}), FieldType::Memo);
    run.connect("Conn", t.get());
    auto doc = run.layout(QStringLiteral(R"(
template T
  dataview V connection=Conn
    field TXT type=memo
  page Page1
    datatext P left=0 top=0 expr="Report.CurrentPage + '/' + Report.TotalPages"
    region Body left=0 top=10 width=200 height=%1
      band Head height=%2 occasions=first,newpage
        text H left=0 top=0 text="Head"
      band Rows height=%2 data=V
        datamemo M left=0 top=0 width=80 height=%2 expr="TXT"
)").arg(12 * lh).arg(lh));
    // 11 memo lines fit under the heading on every sheet: 30 lines need 3 sheets.
    ASSERT_EQ(doc->pages.size(), 3u);
    QStringList seen;
    for (size_t s = 0; s < doc->pages.size(); ++s) {
        const QStringList shown = textList(*doc, s);
        EXPECT_EQ(shown[0], QStringLiteral("%1/3").arg(s + 1));
        EXPECT_EQ(shown[1], "Head");
        EXPECT_NEAR(findText(*doc, s, shown[2])->y, 10 + lh, 1e-3) << "continues right under the heading";
        for (int i = 2; i < shown.size(); ++i) {
            seen << shown[i];
            EXPECT_LE(findText(*doc, s, shown[i])->y + lh, 10 + 12 * lh + 1e-3) << "inside the region";
        }
    }
    EXPECT_EQ(seen, lines);
}

// Rule 8 in the Document: the line's top at Top; alignment and the box
// width go to the renderer; only truncated texts wider than their box are cut.
TEST(Layout, TextPlacement) {
    Rig run;
    auto doc = run.layout(R"(
template T
  page Page1
    text L left=10 top=20 width=50 text="left"
    text C left=10 top=30 width=50 align=center text="centre"
    text R left=10 top=40 width=50 align=right text="right"
    text D left=10 top=50 text="a text far longer than the default width of an inch"
    text X left=10 top=60 width=5 truncate=yes text="truncated"
    text F left=10 top=65 width=50 truncate=yes text="fits"
    text B left=10 top=70 width=50 font="MS Serif" size=14 bold=yes italic=yes color=#0000ff text="styled"
)");
    struct Want { const char *text; float y, w; Align align; bool clip; };
    const Want want[] = {{"left", 20, 50, Align::Left, false},
                         {"centre", 30, 50, Align::Center, false},
                         {"right", 40, 50, Align::Right, false},
                         {"a text far longer than the default width of an inch", 50, 25.4f, Align::Left, false},
                         {"truncated", 60, 5, Align::Left, true},
                         {"fits", 65, 50, Align::Left, false},
                         {"styled", 70, 50, Align::Left, false}};
    for (const Want &w : want) {
        const Primitive *p = findText(*doc, 0, w.text);
        ASSERT_TRUE(p) << w.text;
        EXPECT_FLOAT_EQ(p->x, 10);
        EXPECT_FLOAT_EQ(p->y, w.y);
        EXPECT_FLOAT_EQ(p->w, w.w) << w.text;
        EXPECT_EQ(p->align, w.align) << w.text;
        EXPECT_EQ(p->clip, w.clip) << w.text;
    }
    const FontSpec &f = doc->fonts[findText(*doc, 0, "styled")->font];
    EXPECT_EQ(f.family, "MS Serif");
    EXPECT_EQ(f.sizePt, 14);
    EXPECT_TRUE(f.bold && f.italic);
    EXPECT_EQ(f.color, 0xff0000ffu);
    EXPECT_EQ(doc->fonts[findText(*doc, 0, "left")->font], (FontSpec{"Arial", 10, false, false, 0xff000000}));
}

// Memos: word wrap within the width with the element's justification (the
// last line of a paragraph marked); rich text shown as its paragraphs; a memo
// on the page prints the lines that fit its box and moves nothing.
TEST(Layout, MemoWrappingRichTextAndPageMemos) {
    Rig run;
    const QString rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 First paragraph\par Second \'e0\'e1\par})";
    auto t = table("T", {"TXT"}, column({rtf}), FieldType::Memo);
    run.connect("Conn", t.get());
    const double lh = lineHeight();
    auto doc = run.layout(QStringLiteral(R"(
template T
  dataview V connection=Conn
    field TXT type=memo
  page Page1
    memo J left=10 top=10 width=30 height=20 align=justify text="aaaa bbbb cccc dddd eeee ffff"
    datamemo R left=10 top=40 width=100 height=10 view=V expr="TXT"
    memo P left=10 top=60 width=10 height=%1 text="one two three four"
    text Below left=10 top=70 text="below"
)").arg(2 * lh));
    const auto shown = texts(*doc, 0);
    QStringList justified;
    for (const Shown &s : shown)
        if (s.p->y >= 10 && s.p->y < 40) {
            justified << s.text;
            EXPECT_EQ(s.p->align, Align::Justify);
            EXPECT_FLOAT_EQ(s.p->w, 30);
            EXPECT_LE(metricsFor(doc->fonts[s.p->font]).widthMm(s.text), 30 + 1e-6);
        }
    ASSERT_GE(justified.size(), 2);
    EXPECT_EQ(justified.join(' ').simplified(), "aaaa bbbb cccc dddd eeee ffff");
    EXPECT_FALSE(findText(*doc, 0, justified.first())->lastLine);
    EXPECT_TRUE(findText(*doc, 0, justified.last())->lastLine);

    EXPECT_NEAR(findText(*doc, 0, "First paragraph")->y, 40, 1e-4);
    EXPECT_NEAR(findText(*doc, 0, QString::fromUtf8("Second аб"))->y, 40 + lh, 1e-3);

    EXPECT_TRUE(findText(*doc, 0, "one") && findText(*doc, 0, "two"));
    EXPECT_FALSE(findText(*doc, 0, "three"));
    EXPECT_FLOAT_EQ(findText(*doc, 0, "below")->y, 70);
}

// A memo that cannot grow prints every line whose baseline lies in its box:
// with room for two lines and the upper part of a third, three lines show.
TEST(Layout, FixedMemoPrintsEveryLineWhoseBaselineIsInside) {
    const double lh = lineHeight();
    const double ascent = metricsFor(FontSpec{"Arial", 10, false, false, 0xff000000}).ascentMm;
    struct Case { double height; int shown; };
    const Case cases[] = {{2 * lh, 2}, {2 * lh + ascent - 0.2, 2}, {2 * lh + ascent + 0.1, 3}, {3 * lh - 0.1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        Rig run;
        auto doc = run.layout(QStringLiteral(R"(
template T
  page Page1
    memo P left=10 top=60 width=10 height=%1 text="one two three four"
)").arg(c.height));
        const QString words[] = {"one", "two", "three", "four"};
        for (int line = 1; line <= 4; ++line)
            EXPECT_EQ(findText(*doc, 0, words[line - 1]) != nullptr, line <= c.shown) << line;
    }
}

// A word wider than its box is broken into the longest pieces that fit,
// however long the word: each line fits, one more character would not.
TEST(Layout, LongWordsBreakIntoTheLongestPiecesThatFit) {
    const FontSpec font{"Arial", 10, false, false, 0xff000000};
    const TextMetrics &m = metricsFor(font);
    for (const int length : {60, 900, 5000}) {
        QString word;
        for (int i = 0; word.size() < length; ++i)
            word += QStringLiteral("РегистърWiДокум").mid(i % 7, 1 + i % 5);
        word.truncate(length);
        for (const QString &text : {word, QStringLiteral("a ") + word + QStringLiteral(" b")}) {
            SCOPED_TRACE(QStringLiteral("%1 characters%2").arg(length).arg(text == word ? "" : " between words").toStdString());
            WidthCache wc(font);
            QString plain;
            const double width = 40;
            const auto lines = wrapText(text, width, wc, &plain);
            QString joined;
            for (size_t i = 0; i < lines.size(); ++i) {
                const QString line = plain.mid(lines[i].from, lines[i].length);
                joined += line;
                ASSERT_LE(m.widthMm(line), width + 1e-6) << i;
                if (i + 1 < lines.size() && line != QStringLiteral("a"))
                    ASSERT_GT(m.widthMm(plain.mid(lines[i].from, lines[i].length + 1)), width) << i;
            }
            EXPECT_EQ(joined.remove(u' '), QString(text).remove(u' '));
        }
    }
}

// A memo's lines are pieces of its text that the document holds: they read
// the same once the rows they came from are gone and their memory reused.
TEST(Layout, MemoLinesOutliveTheirRows) {
    Rig run;
    const QString memo = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa");
    auto t = table("T", {"TXT"}, column({QString(memo.constData(), memo.size())}), FieldType::Memo);
    run.connect("Conn", t.get());
    auto doc = run.layout(R"(
template T
  dataview V connection=Conn
    field TXT type=memo
  page Page1
    datamemo M left=10 top=10 width=15 height=60 view=V expr="TXT"
)");
    ASSERT_TRUE(doc);
    run.conns.clear();
    t.reset();
    std::vector<QString> reuse; // takes the freed blocks of the rows' texts
    for (int i = 0; i < 2000; ++i) reuse.emplace_back(memo.size(), u'#');
    const QStringList lines = textList(*doc, 0);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.join(' '), memo);
    Document copy = *doc;
    doc.reset();
    for (int i = 0; i < 2000; ++i) reuse.emplace_back(memo.size(), u'#');
    EXPECT_EQ(textList(copy, 0), lines);
}

// Rule 12 and rule 2: the listed order, page elements before regions.
TEST(Layout, DrawingOrder) {
    Rig run;
    auto doc = run.layout(R"(
template T
  page Page1
    text Under left=10 top=10 text="under"
    region Body left=0 top=0 width=200 height=100
      band B height=30
        text T1 left=10 top=12 text="covered"
        box Cover left=5 top=5 width=50 height=20
        text T2 left=10 top=14 text="on top"
        line D left=0 top=0 width=20 height=10
    text Over left=10 top=12 text="page element"
)");
    std::vector<PrimKind> kinds;
    for (const Primitive &p : doc->pages[0].prims) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<PrimKind>{PrimKind::Text, PrimKind::Text, PrimKind::Text, PrimKind::Rect,
                                             PrimKind::Text, PrimKind::Line}));
    EXPECT_EQ(textList(*doc, 0), (QStringList{"under", "page element", "covered", "on top"}));
    const Primitive &line = doc->pages[0].prims.back();
    EXPECT_FLOAT_EQ(line.w, 20);
    EXPECT_FLOAT_EQ(line.h, 10);
}

// A footer region that never runs out of room prints on every sheet; a band
// naming a controller in another region prints as a band of its own region.
TEST(Layout, RegionsAreIndependent) {
    Rig run;
    auto t = table("T", {"NAME"}, column(rowsOf(5)));
    run.connect("Conn", t.get());
    auto doc = run.layout(R"(
template T
  dataview V connection=Conn
    field NAME
  page Page1
    region Body left=0 top=0 width=200 height=20
      band Rows height=10 data=V occasions=first,newpage
        datatext N left=0 top=0 expr="NAME"
    region Foot left=0 top=250 width=200 height=20
      band F height=10 controller=Rows role=footer
        text F1 left=0 top=0 text="footer"
)");
    ASSERT_EQ(doc->pages.size(), 3u);
    for (size_t s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(findText(*doc, s, "footer")->y, 250) << s;
    EXPECT_EQ(textList(*doc, 2), (QStringList{"R5", "footer"}));
}

// `clipmargins=yes`: page elements reaching into the device's unprintable
// margins plus 0.254 mm have that edge moved inward; band elements and pages
// without the attribute are left alone, and so is everything without margins.
TEST(Layout, PageElementsClippedToThePrintableArea) {
    const char *tpl = R"(
template T
  paper code=256 width=210 height=110
  page Page1 clipmargins=%1
    text Left left=2 top=1 width=50 text="left"
    text Right left=180 top=50 width=40 align=right text="right"
    text Inside left=40 top=40 width=50 text="inside"
    box Big left=0 top=0 width=210 height=110
    memo M left=1 top=100 width=30 height=20 text="one two three four five six seven"
    vline Gone left=1 top=10 height=20
    hline Rule left=100 top=1 width=50
    region Body left=0 top=0 width=210 height=110
      band B height=10
        text Band left=1 top=0 text="band"
)";
    Rig run;
    run.margins = LayoutInput::Margins{5, 4, 6, 3};
    auto doc = run.layout(QString(tpl).arg("yes"));
    const double L = 5.254, T = 4.254, R = 210 - 6.254, B = 110 - 3.254;
    const Primitive *left = findText(*doc, 0, "left");
    EXPECT_NEAR(left->x, L, 1e-4);
    EXPECT_NEAR(left->y, T, 1e-4);
    EXPECT_NEAR(left->w, 52 - L, 1e-4);
    const Primitive *right = findText(*doc, 0, "right");
    EXPECT_NEAR(right->x, 180, 1e-4);
    EXPECT_NEAR(right->x + right->w, R, 1e-4) << "right-justified text ends at the moved edge";
    EXPECT_FLOAT_EQ(findText(*doc, 0, "inside")->x, 40);
    EXPECT_FLOAT_EQ(findText(*doc, 0, "inside")->w, 50);
    const Primitive *box = nullptr, *rule = nullptr;
    int vlines = 0;
    for (const Primitive &p : doc->pages[0].prims) {
        if (p.kind == PrimKind::Rect) box = &p;
        if (p.kind == PrimKind::Line && p.h == 0) rule = &p;
        if (p.kind == PrimKind::Line && p.w == 0) {
            ++vlines;
            EXPECT_NEAR(p.x, L, 1e-4) << "a rule in the margin moves onto the limit";
            EXPECT_FLOAT_EQ(p.h, 20);
        }
    }
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->x, L, 1e-4);
    EXPECT_NEAR(box->y, T, 1e-4);
    EXPECT_NEAR(box->x + box->w, R, 1e-4);
    EXPECT_NEAR(box->y + box->h, B, 1e-4);
    ASSERT_TRUE(rule);
    EXPECT_NEAR(rule->y, T, 1e-4);
    EXPECT_EQ(vlines, 1);
    // The memo's box shrinks to 100..106.746 and narrows: fewer, shorter lines.
    for (const Shown &s : texts(*doc, 0))
        if (s.p->y >= 100 - 1e-3 && s.text != "band") {
            EXPECT_NEAR(s.p->x, L, 1e-4);
            EXPECT_LE(s.p->y + metricsFor(doc->fonts[s.p->font]).ascentMm, B + 1e-4);
        }
    EXPECT_FLOAT_EQ(findText(*doc, 0, "band")->x, 1) << "band elements are not page elements";

    auto plain = run.layout(QString(tpl).arg("no"));
    EXPECT_FLOAT_EQ(findText(*plain, 0, "left")->x, 2);
    run.margins.reset();
    auto none = run.layout(QString(tpl).arg("yes"));
    EXPECT_FLOAT_EQ(findText(*none, 0, "left")->x, 2);
    EXPECT_FLOAT_EQ(findText(*none, 0, "left")->y, 1);
}

// A split band: a truncated memo drops its remaining lines, an ordinary one
// continues them; both show the row they were made from.
TEST(Layout, TruncatedMemoDropsItsRestAtASplit) {
    const double lh = lineHeight();
    Rig run;
    auto t = table("T", {"A", "B"}, {{"a1\na2\na3\na4", "b1\nb2\nb3\nb4"}}, FieldType::Memo);
    run.connect("Conn", t.get());
    auto doc = run.layout(QStringLiteral(R"(
template T
  dataview V connection=Conn
    field A type=memo
    field B type=memo
  page Page1
    region Body left=0 top=0 width=200 height=%1
      band Rows height=%2 data=V
        datamemo MA left=0 top=0 width=50 height=%2 expr="A" truncate=yes
        datamemo MB left=60 top=0 width=50 height=%2 expr="B"
)").arg(2.5 * lh).arg(lh));
    ASSERT_EQ(doc->pages.size(), 2u);
    EXPECT_EQ(textList(*doc, 0), (QStringList{"a1", "a2", "b1", "b2"}));
    EXPECT_EQ(textList(*doc, 1), (QStringList{"b3", "b4"}));
    EXPECT_NEAR(findText(*doc, 1, "b3")->y, 0, 1e-4);
}
