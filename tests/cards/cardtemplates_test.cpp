// The three card templates: every element where the layout tables put it,
// cards stacked three to a sheet, a card too tall for one sheet split.
#include <QDateTime>
#include <gtest/gtest.h>

#include "datamodule/DM_r.h"
#include "platform/display/document.h"
#include "platform/settings/settings.h"

namespace {

using pr::report::Align;
using pr::report::Document;
using pr::report::PrimKind;
using pr::report::Primitive;

// Added to every band coordinate before comparing: the title of the first table, at left 12.7 and
// top 1.3, is expected at x 17.78 and y 6.38.
constexpr double kRegion = 5.08; // the region's left and top edge on the sheet, all three templates

// One expected text. Each `shows` must occur exactly once on a sheet holding one card, because the
// tests look an element up by its text and have no other key. `width` is compared only where
// `align` is not Left, so the 510.5 of some left-aligned rows is table data that no test checks.
struct Element {
    const char *shows; // the marker the field or parameter holds, or the printed date line
    double left, top, width;
    const char *family;
    float size;
    bool bold;
    Align align;
};

const char *const kArial = "Arial", *const kSans = "MS Sans Serif";
constexpr Align L = Align::Left, C = Align::Center, R = Align::Right;

// Band coordinates, as in the layout tables.
const Element kRegcart[] = {
    {"corrid_qrl", 55.9, 8.0, 510.5, kArial, 8, true, L},
    {"doctype_qrl", 14.0, 43.2, 124.5, kArial, 8, false, L},
    {"coment_qrl", 14.0, 58.4, 121.9, kArial, 8, false, L},
    {"class_qrl", 14.0, 63.5, 121.9, kArial, 8, false, L},
    {"05.03.2024 14:07", 14.0, 68.6, 124.5, kArial, 8, false, R},
    {"p_title", 12.7, 1.3, 127.0, kSans, 14, true, C},
    {"p_coresp", 14.0, 8.0, 40.6, kArial, 8, true, L},
    {"p_nash_reg", 14.0, 25.4, 50.8, kArial, 8, false, L},
    {"p_izpulnitel", 71.1, 25.4, 68.6, kArial, 8, false, L},
    {"coresp_qrl", 14.0, 12.7, 121.9, kArial, 8, true, L},
    {"doc_qrl", 14.0, 30.5, 54.6, kArial, 8, true, L},
    {"exec", 71.1, 30.5, 68.6, kArial, 8, false, L},
    {"about_qrl", 14.0, 48.3, 121.9, kArial, 8, false, L},
};

// The date row is one printed text: the marker of parameter s1, "p_s1", directly followed by the
// fixed clock's "05.03.2024 14:07" with no blank between them.
const Element kKregk[] = {
    {"docidtxt_qrl", 6.8, 12.7, 33.0, kArial, 8, false, L},
    {"exec", 6.8, 22.9, 33.0, kArial, 8, false, L},
    {"doc_txttype", 105.7, 12.7, 25.7, kArial, 8, false, L},
    {"doc_extid", 105.7, 22.9, 25.7, kArial, 8, false, L},
    {"class", 25.4, 71.0, 15.2, kArial, 8, false, L},
    {"doc_str1", 44.2, 71.9, 87.4, kArial, 6, false, L},
    {"doc_id", 6.6, 75.4, 24.9, kArial, 6, false, L},
    {"p_s105.03.2024 14:07", 78.2, 75.4, 52.8, kArial, 6, false, L},
    {"p_regkard", 5.1, 1.3, 108.7, kArial, 14, true, C},
    {"p_na6_reg", 6.8, 7.6, 33.0, kArial, 6, false, L},
    {"p_koresp", 41.7, 7.6, 62.5, kSans, 10, false, L},
    {"p_doc_type", 105.7, 7.6, 25.7, kArial, 6, false, L},
    {"p_izpulnitel", 6.8, 17.8, 33.0, kArial, 8, false, L},
    {"p_koresp_reg", 105.7, 17.8, 25.7, kArial, 6, false, L},
    {"p_data", 7.1, 45.0, 17.0, kArial, 6, false, L},
    {"p_izpraten", 44.2, 45.0, 20.1, kArial, 6, false, L},
    {"p_reg", 105.2, 45.0, 23.4, kArial, 6, false, L},
    {"p_klasirane", 6.6, 71.0, 17.8, kArial, 8, false, L},
    {"about_qrl", 7.7, 26.9, 122.8, kArial, 8, false, L},
    {"cor_qrl", 41.9, 12.7, 61.2, kArial, 8, false, L},
    {"res_qrl", 7.7, 36.8, 122.8, kArial, 8, false, L},
    {"outddate_qrl", 7.1, 49.2, 17.7, kArial, 6, false, L},
    {"outaddr_qrl", 25.9, 49.2, 77.7, kArial, 6, false, L},
    {"outdnom_qrl", 104.6, 49.2, 27.1, kArial, 6, false, L},
    {"lastres_qrl", 7.6, 61.0, 122.9, kArial, 8, false, L},
};

// Here the date follows the marker "p_ver" after a blank, unlike the p_s1 row of the table above.
// The field priel and the parameter priel both appear; only the "p_" prefix of the parameter
// marker tells them apart.
const Element kPregcart[] = {
    {"corrid_qrl", 58.4, 8.9, 510.5, kSans, 8, false, L},
    {"doc_fnum", 54.9, 36.8, 35.6, kSans, 8, true, L},
    {"price_qrl", 54.9, 40.6, 35.6, kSans, 8, true, L},
    {"doc_dtend", 94.0, 36.8, 35.6, kSans, 8, true, L},
    {"type_qrl", 14.0, 49.5, 510.5, kSans, 8, false, L},
    {"comment_qrl", 14.0, 63.5, 510.5, kSans, 8, false, L},
    {"priel", 14.0, 74.9, 61.0, kSans, 8, true, L},
    {"class", 80.0, 74.9, 58.4, kSans, 8, false, L},
    {"p_ver 05.03.2024 14:07", 14.0, 78.7, 123.2, kSans, 8, false, R},
    {"p_title", 12.7, 1.3, 127.0, kArial, 14, true, C},
    {"p_coresp", 14.0, 8.9, 45.7, kSans, 8, true, L},
    {"p_nash_reg", 14.0, 31.8, 38.1, kSans, 8, true, L},
    {"p_fakt", 54.9, 31.8, 35.6, kSans, 8, true, L},
    {"p_srok", 94.0, 31.8, 33.0, kSans, 8, true, L},
    {"p_priel", 14.0, 69.8, 61.0, kSans, 8, false, L},
    {"p_raion", 80.0, 69.8, 58.4, kSans, 8, false, L},
    {"sender_qrl", 14.0, 14.0, 124.5, kSans, 8, true, L},
    {"about_qrl", 14.0, 53.3, 124.5, kSans, 8, false, L},
    {"idtxt_qrl", 14.0, 36.8, 38.1, kSans, 8, true, L},
};

// The parameter of the suite: one template with the data it reads and what it should print.
struct Card {
    const char *project;
    // A plain function pointer, because the TDM_i is created only in SetUp, long after this table
    // is built. It returns a reference, so the tests fill the table the project itself reads and
    // not a copy.
    pr::db::MemoryTable &(*table)(TDM_i &);
    std::vector<Element> elements;
    // The distance from one card's top to the next, in the units of the element tables. With
    // 73.66, three cards take 220.98 and must fit one sheet, while a fourth would need 294.64 and
    // must not.
    double cardHeight;
};

// The order matters: the split test at the end of the file takes entry 0 and relies on its
// about_qrl and class_qrl fields. The project name also becomes part of the test name, so it must
// be unique and made of letters, digits and underscores only.
const Card kTemplates[] = {
    {"rav_regcartU", [](TDM_i &d) -> auto & { return d.rxmd4; }, {std::begin(kRegcart), std::end(kRegcart)}, 73.66},
    {"rav_kregkU", [](TDM_i &d) -> auto & { return d.rxmd2; }, {std::begin(kKregk), std::end(kKregk)}, 78.74},
    {"rav_pregcartU", [](TDM_i &d) -> auto & { return d.rxmd3; }, {std::begin(kPregcart), std::end(kPregcart)}, 83.82},
};

// Runs each test once per template. SetUp leaves the project open with marker captions and no
// records; a test then adds cards, calls layout() and searches the resulting document with
// textsOf.
class CardTemplates : public ::testing::TestWithParam<Card> {
protected:
    void SetUp() override {
        pr::settings::Settings s;
        // These formats and the fixed clock together give the "05.03.2024 14:07" of the tables.
        // The 9 seconds of the clock don't show, since the short time format stops at minutes.
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(u',')};
        pr::settings::setCurrent(s);
        // Set through a static call, so the value outlives the fixture object; TearDown therefore
        // overwrites it with a null QDateTime.
        pr::settings::Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        dm = std::make_unique<TDM_i>();
        project = dm->projectByName(GetParam().project);
        project->open(); // captions first, so the markers below replace them
        // The list is the union of the captions of all three templates, so each project is also
        // handed names that its own table lacks, such as "fakt" for the first one. A new caption
        // in any template needs its name here, or its "p_" row won't be found.
        for (const char *p : {"title", "coresp", "nash_reg", "izpulnitel", "regkard", "na6_reg", "koresp", "doc_type",
                              "koresp_reg", "data", "izpraten", "reg", "klasirane", "s1", "fakt", "srok", "priel",
                              "raion", "ver"})
            project->setParam(p, QStringLiteral("p_") + p);
    }
    void TearDown() override { pr::settings::Clock::setFixed(QDateTime()); }
    pr::db::MemoryTable &table() { return GetParam().table(*dm); }
    // One card whose every field shows its own name (`tag` appended to the first field).
    void addCard(const QString &tag = {}, const QString &longField = {}, const QString &longText = {}) {
        // Uses the table of the current template, so the set of markers follows whatever fields
        // that table has.
        pr::db::MemoryTable &t = table();
        t.append();
        // Only field 0 gets the tag. That is enough to tell cards apart, and the other fields keep
        // the plain names the element tables look for.
        for (int i = 0; i < t.fieldCount(); ++i)
            t.setField(t.field(i)->name(), t.field(i)->name() + (i == 0 ? tag : QString()));
        // Written after the loop so that it replaces the marker. Naming field 0 here would also
        // wipe out its tag.
        if (!longField.isEmpty())
            t.setField(longField, longText);
        t.post();
    }
    // Finds the texts on one page that equal `s` exactly; a partial match doesn't count. The
    // pointers lead into `d`, so the document must outlive the result. A page index out of range
    // throws from at().
    static std::vector<const Primitive *> textsOf(const Document &d, size_t page, const QString &s) {
        std::vector<const Primitive *> out;
        // The kind is tested before `ref` is used, because only for a text is `ref` taken as an
        // index into the document's strings.
        for (const Primitive &p : d.pages.at(page).prims)
            if (p.kind == PrimKind::Text && d.strings.at(p.ref) == s)
                out.push_back(&p);
        return out;
    }
    std::unique_ptr<TDM_i> dm;
    pr::report::ReportProject *project = nullptr;
};

TEST_P(CardTemplates, EveryElementAtItsPlace) {
    addCard();
    auto doc = project->layout();
    ASSERT_EQ(doc->pages.size(), 1u);
    for (const Element &e : GetParam().elements) {
        const auto found = textsOf(*doc, 0, QString::fromUtf8(e.shows));
        // Must be an ASSERT: with no match, found[0] below would read past the end of an empty
        // vector. It also catches an element printed twice.
        ASSERT_EQ(found.size(), 1u) << e.shows;
        const Primitive &p = *found[0];
        const pr::report::FontSpec &f = doc->fonts.at(p.font);
        EXPECT_NEAR(p.x, kRegion + e.left, 0.05) << e.shows;
        EXPECT_NEAR(p.y, kRegion + e.top, 0.05) << e.shows;
        EXPECT_EQ(f.family, e.family) << e.shows;
        EXPECT_EQ(f.sizePt, e.size) << e.shows;
        EXPECT_EQ(f.bold, e.bold) << e.shows;
        EXPECT_EQ(p.align, e.align) << e.shows;
        // Centred and right-aligned texts depend on the width of their box for where the glyphs
        // land; for left-aligned ones x alone settles it.
        if (e.align != Align::Left)
            EXPECT_NEAR(p.w, e.width, 0.05) << e.shows;
    }
}

TEST_P(CardTemplates, FourCardsTakeTwoSheetsThreeOnTheFirst) {
    for (int i = 1; i <= 4; ++i)
        addCard(QStringLiteral("#%1").arg(i));
    auto doc = project->layout();
    ASSERT_EQ(doc->pages.size(), 2u);
    // The tagged field is the only text that differs between cards, so its element serves as the
    // measuring point for the whole card.
    const QString first = table().field(0)->name();
    double top = -1;
    for (const Element &e : GetParam().elements)
        if (first == QString::fromUtf8(e.shows))
            top = e.top;
    // `top` stays -1 when the first field has no row in the element table, and the distances below
    // would then mean nothing.
    ASSERT_GE(top, 0);
    for (int i = 1; i <= 4; ++i) {
        const size_t page = i <= 3 ? 0 : 1;
        const auto found = textsOf(*doc, page, first + QStringLiteral("#%1").arg(i));
        ASSERT_EQ(found.size(), 1u) << i;
        // Each card directly below the one before; the fourth at the top of the next sheet.
        const double band = (i <= 3 ? i - 1 : 0) * GetParam().cardHeight;
        // Taking off the element's own top and the region's edge leaves the offset of the card.
        // For a height of 73.66, card 3 must give 2 × 73.66 = 147.32 on page 0, and card 4 must
        // give 0 on page 1.
        EXPECT_NEAR(found[0]->y - top - kRegion, band, 0.05) << i;
    }
}

// The captions are set but there are no records: not even a caption or frame may be printed, yet
// the document still has its one page.
TEST_P(CardTemplates, EmptyTablePrintsOneBlankSheet) {
    auto doc = project->layout();
    ASSERT_EQ(doc->pages.size(), 1u);
    EXPECT_TRUE(doc->pages[0].prims.empty());
}

// The generator replaces the numeric suffix with the project name, so a failure says which
// template broke.
INSTANTIATE_TEST_SUITE_P(Cards, CardTemplates, ::testing::ValuesIn(kTemplates),
                         [](const auto &info) { return std::string(info.param.project); });

// Adds nothing to the fixture. A separate suite name is needed because a TEST_P of CardTemplates
// would run for all three templates, and this one is meant for a single template.
class RegistrationCardTemplate : public CardTemplates {};

TEST_P(RegistrationCardTemplate, CardTallerThanTheSheetIsSplit) {
    // A subject of 99 lines (the field keeps 200 characters) needs more than the region.
    QString lines;
    // 99 letters and 98 separators make 197 characters, just within the 200. The letters run from
    // a to z and start over, so every line is exactly one character long.
    for (int i = 0; i < 99; ++i)
        lines += (i ? QStringLiteral("\r") : QString()) + QChar(u'a' + i % 26);
    addCard("#1", "about_qrl", lines);
    auto doc = project->layout();
    ASSERT_EQ(doc->pages.size(), 2u);
    // The card begins on the first sheet with its frame and goes on at the top of the next.
    EXPECT_EQ(textsOf(*doc, 0, "class_qrl#1").size(), 1u);
    // Texts of one character can only be lines of the subject, because every field and caption
    // marker is longer.
    int onFirst = 0, onSecond = 0;
    for (size_t page : {0, 1})
        for (const Primitive &p : doc->pages[page].prims)
            if (p.kind == PrimKind::Text && doc->strings.at(p.ref).size() == 1)
                ++(page == 0 ? onFirst : onSecond);
    EXPECT_GT(onFirst, 0);
    EXPECT_GT(onSecond, 0);
    // The sum catches a line lost or repeated at the break; the two checks before it make sure
    // that there was a break inside the subject.
    EXPECT_EQ(onFirst + onSecond, 99); // every line printed once
}

INSTANTIATE_TEST_SUITE_P(Cards, RegistrationCardTemplate, ::testing::Values(kTemplates[0]),
                         [](const auto &) { return std::string("rav_regcartU"); });

} // namespace
