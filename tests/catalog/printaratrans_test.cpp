// The caption translator: caption parameters per report kind, the title
// lists, and the engine texts translated once per engine component.
#include <gtest/gtest.h>

#include <map>

#include "i18n/Printaratrans.h"
#include "mo_fixture.h"
#include "platform/report/engine.h"

using namespace fixture;
using pr::report::EngineSystem;
using pr::report::ReportProject;

namespace {

// The index in this list is the report kind: the tests use a kind as the subscript to find its
// project, so the order must stay that of the translator's own table.
const char *const kProjects[] = {
    "rav_CorRepU", "rav_OrvRep", "rav_IntDocRep", "rav_dayrepU", "rav_kregkU",
    "rav_pregcartU", "rav_regcartU", "rav_PersRepU", "rav_rep2doc", "rav_rdunit",
};

// The ten project components of a data module, and who asked for which.
struct Module {
    // Declared before the projects because each of them is given its address; members are
    // destroyed in reverse order, so the engine outlives them.
    EngineSystem rvs;
    std::map<QString, std::unique_ptr<ReportProject>> projects;
    QStringList asked;
    Module()
    {
        for (const char *n : kProjects)
            projects[n] = std::make_unique<ReportProject>(n, &rvs, QString());
    }
    // Runs the translator as a data module would. The lookup notes each name before searching, so
    // a name with no project is recorded too and then answered with null.
    void translate(uint8_t kind)
    {
        TPrintaratrans::TranslateCaptions(kind, [this](const QString &name) -> ReportProject * {
            asked << name;
            auto it = projects.find(name);
            return it == projects.end() ? nullptr : it->second.get();
        }, rvs);
    }
    // Uses at(), so a misspelt project name throws instead of adding a null project to the map.
    QString param(const char *project, const char *name) { return projects.at(project)->param(name); }
};

class Captions : public testing::Test {
protected:
    // The title lists are shared by the whole process, so they are reset here as well as in
    // TearDown. The fresh folder holds no catalogue for the code "none", so a test that installs
    // nothing gets the source texts.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        pr::catalog::setCatalogDir(tmp.path());
        pr::i18n::resetTitles();
        pr::i18n::SetLang("none", "default");
    }
    void TearDown() override { pr::i18n::resetTitles(); }

    // The domain is fixed to "default", so the test must pass that same domain and this code to
    // SetLang afterwards.
    void install(const QString &code, const Entries &e)
    {
        writeFile(moPath(tmp.path(), code, "default"), buildMo(e));
    }

    QTemporaryDir tmp;
};

struct Expected {
    uint8_t kind;
    const char *param;
    const char *value;
};

} // namespace

TEST_F(Captions, WithoutCatalogueSourceTextsAndSuffixes)
{
    // One parameter name can carry different punctuation per kind: "about" ends in a colon for
    // kind 1, in nothing for kind 3 and in a blank and colon for kind 9. Trailing blanks count in
    // the comparison.
    const Expected cases[] = {
        {0, "podatel", "Подател"},
        {1, "about", "Относно:"},
        {1, "dok_num", "КЪМ ДОКУМЕНТ с № "},
        {1, "dobaven", "Добавен:"},
        {2, "ot", "от"},
        {3, "about", "Относно"},
        {4, "data", "Дата:"},
        {4, "izpraten", "Изпратен до:"},
        {4, "klasirane", "Класиране:"},
        {4, "reg", "Рег. индекс"},
        {5, "coresp", "Кореспонденти:"},
        {5, "raion", "Район : "},
        {6, "coresp", "Кореспонденти :"},
        {6, "nash_reg", "Наш рег. инд. дата :"},
        {7, "velmor", "ВЕЛМОР-ОФИС"},
        {8, "zav_na", "Заведен на : "},
        {8, "prieta", "приета"},
        {9, "about", "Относно :"},
        {9, "prieta", "Приета"},
        {9, "zaqvka", "Заявка(задача) :"},
    };
    Module m;
    for (uint8_t kind = 0; kind < 10; ++kind)
        m.translate(kind);
    // Equality of the whole list shows that each run asked for exactly one project, its own; a
    // repeated or extra lookup would lengthen the list.
    EXPECT_EQ(m.asked, QStringList(std::begin(kProjects), std::end(kProjects)));
    for (const Expected &c : cases)
        EXPECT_EQ(m.param(kProjects[c.kind], c.param), QString::fromUtf8(c.value))
            << "kind " << int(c.kind) << " " << c.param;
    // Captions go to their own kind's project only.
    EXPECT_FALSE(m.projects.at("rav_dayrepU")->hasParam("podatel"));
}

TEST_F(Captions, KindOutsideTheTableSetsNothingButStillLoadsTitles)
{
    Module m;
    // 10 is the first kind past the table and 255 the largest a uint8_t holds.
    m.translate(10);
    m.translate(255);
    EXPECT_TRUE(m.asked.isEmpty());
    // The initial text of this title ends in a blank, so its absence shows that the lists were
    // loaded although no project was asked for.
    EXPECT_EQ(pr::i18n::ResolutionTitles[1], QString("Ръчно Генерирани (РГ)"));
    EXPECT_TRUE(m.rvs.translated);
}

TEST_F(Captions, MissingProjectComponentIsSkipped)
{
    EngineSystem rvs;
    // Kind 4 has a project in the table, so the lookup's null answer is really met here; the next
    // call passes no lookup at all.
    TPrintaratrans::TranslateCaptions(4, [](const QString &) { return nullptr; }, rvs);
    TPrintaratrans::TranslateCaptions(4, nullptr, rvs);
    EXPECT_EQ(pr::i18n::DocumentTitles[5], QString("Временно спрени"));
}

TEST_F(Captions, TitlesHoldInitialTextsUntilTheFirstRun)
{
    using pr::i18n::DocumentTitles;
    using pr::i18n::ResolutionTitles;
    // The first key has no trailing blank although the initial title does, while the second key
    // keeps its blank. Keys must match the looked-up text exactly, blanks included.
    install("xx", {{"Ръчно Генерирани (РГ)", "Manual"}, {"Приключени в срок ", "On time "}});
    pr::i18n::SetLang("xx", "default");
    // Fatal checks, because the loops below index up to 11.
    ASSERT_EQ(ResolutionTitles.size(), 12u);
    ASSERT_EQ(DocumentTitles.size(), 6u);
    for (int i : {0, 1, 2, 6})
        EXPECT_TRUE(ResolutionTitles[i].endsWith(' ')) << i;
    for (int i : {3, 4, 5, 7, 8, 9, 10, 11})
        EXPECT_FALSE(ResolutionTitles[i].endsWith(' ')) << i;
    EXPECT_EQ(pr::i18n::resolutionTitle(1), QString("Ръчно Генерирани (РГ) "));
    EXPECT_EQ(pr::i18n::documentTitle(2), QString("Приключени в срок "));
    // With 12 resolution titles the valid indexes are 0 to 11; an index outside the list, on
    // either side, gives an empty string.
    EXPECT_EQ(pr::i18n::resolutionTitle(12), QString());
    EXPECT_EQ(pr::i18n::documentTitle(-1), QString());

    Module m;
    m.translate(7);
    // No entry exists for this title, so it falls back to the source text, which lacks the initial
    // blank.
    EXPECT_EQ(ResolutionTitles[0], QString("Резолюции общо"));
    EXPECT_EQ(ResolutionTitles[1], QString("Manual"));
    EXPECT_EQ(DocumentTitles[2], QString("On time "));

    // Restores the initial texts even though the language is still "xx".
    pr::i18n::resetTitles();
    EXPECT_EQ(ResolutionTitles[1], QString("Ръчно Генерирани (РГ) "));
}

TEST_F(Captions, ShippedEnglishCatalogue)
{
    // Replaces the temporary folder chosen in SetUp with the shipped catalogues.
    pr::catalog::setCatalogDir(QStringLiteral(PR_LOCALE_DIR));
    pr::i18n::SetLang("en", "default");
    EXPECT_EQ(pr::i18n::languageCode(), QString("en"));
    EXPECT_EQ(pr::i18n::catalogueDomain(), QString("default"));
    Module m;
    for (uint8_t kind : {1, 3, 4, 6, 9})
        m.translate(kind);
    EXPECT_EQ(m.param("rav_OrvRep", "about"), QString("Subject:"));
    EXPECT_EQ(m.param("rav_dayrepU", "about"), QString("Subject"));
    EXPECT_EQ(m.param("rav_rdunit", "about"), QString("Subject :"));
    EXPECT_EQ(m.param("rav_kregkU", "data"), QString("Date:"));
    EXPECT_EQ(m.param("rav_regcartU", "coresp"), QString("Correspondents :"));
    EXPECT_EQ(pr::i18n::ResolutionTitles[1], QString("Created manually (CM)"));
    EXPECT_EQ(pr::i18n::DocumentTitles[2], QString("Closed on time "));
}

TEST_F(Captions, EngineTextsTranslatedOncePerComponent)
{
    // A second pass through the catalogue would show as "twice".
    install("xx", {{"Report Preview", "Преглед"}, {"Преглед", "twice"},
                   {"Generating page %p", "Страница %p"}, {"Подател", "Sender"}});
    install("yy", {{"Report Preview", "Vorschau"}, {"Подател", "Absender"}});
    pr::i18n::SetLang("xx", "default");
    // Collects messages from its construction on, so it has to exist before the first translate
    // call.
    Messages msgs;
    Module m;
    m.translate(1);
    m.translate(0);
    EXPECT_TRUE(m.rvs.translated);
    EXPECT_EQ(m.rvs.titlePreview, QString("Преглед"));
    EXPECT_EQ(m.rvs.statusFormat, QString("Страница %p"));
    // The catalogue has no entry for this text, so it stays in English.
    EXPECT_EQ(m.rvs.titleStatus, QString("Report Status"));
    EXPECT_EQ(m.param("rav_CorRepU", "podatel"), QString("Sender"));
    EXPECT_TRUE(msgs.shown.empty());

    // Another language: captions follow it, the engine texts stay, and the
    // user is told once for this change.
    pr::i18n::SetLang("yy", "default");
    // The first run after the change raises the message and the second must not, hence exactly one
    // below.
    m.translate(0);
    m.translate(1);
    EXPECT_EQ(m.param("rav_CorRepU", "podatel"), QString("Absender"));
    EXPECT_EQ(m.rvs.titlePreview, QString("Преглед"));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].first, QString("Error"));
    EXPECT_TRUE(msgs.shown[0].second.contains("incorrect way"));

    // Back in the language the engine was first translated in, nothing is reported and the count
    // stays at 1. Changing to "yy" once more counts as a new change, which brings it to 2.
    pr::i18n::SetLang("xx", "default");
    m.translate(0);
    EXPECT_EQ(msgs.shown.size(), 1u);
    pr::i18n::SetLang("yy", "default");
    m.translate(0);
    EXPECT_EQ(msgs.count("Error"), 2);

    // A new data module's engine is translated afresh, in the language of now.
    Module next;
    // This engine has not been translated yet, so it takes the "yy" text and no further message
    // appears.
    next.translate(0);
    EXPECT_EQ(next.rvs.titlePreview, QString("Vorschau"));
    EXPECT_EQ(msgs.count("Error"), 2);
}
