// Catalogue selection and lookup: where files are found, what is kept, and
// what a missing, damaged or wrongly encoded catalogue does to the texts.
#include <gtest/gtest.h>

#include "mo_fixture.h"

using namespace pr::catalog;
using namespace fixture;

namespace {

// Each test gets its own temporary catalogue folder. Folder, domain and language are set through
// free functions and so outlive a test; SetUp resets the first two, and each test picks its
// language itself. install() only writes a file: a language already tried needs another
// useLanguage() before the new file counts.
class Catalogue : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // One test changes LANG for the whole process, so the value is put back after each test.
        savedLang = qgetenv("LANG");
        setCatalogDir(tmp.path());
        setDomain("default");
    }
    void TearDown() override { qputenv("LANG", savedLang); }

    void install(const QString &code, const QString &domain, const Entries &e, bool big = false)
    {
        // `big` asks for a file in big-endian byte order; the entries are the same either way.
        writeFile(moPath(tmp.path(), code, domain), buildMo(e, big));
    }

    QTemporaryDir tmp;
    QByteArray savedLang;
};

} // namespace

TEST_F(Catalogue, NoCatalogueGivesTheSourceText)
{
    useLanguage("de");
    // Collects the messages shown while it lives. A catalogue that doesn't exist is a normal case,
    // so the list must stay empty.
    Messages m;
    EXPECT_EQ(catalogFile(), QString());
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    EXPECT_EQ(pr::_("Приключени в срок "), QString("Приключени в срок "));
    EXPECT_EQ(translate(""), QString());
    EXPECT_TRUE(m.shown.empty());
}

TEST_F(Catalogue, FullCodeFolderFirstThenItsFirstTwoCharacters)
{
    // Only "en" exists at first, so en_GB falls back to its first two characters. Once the en_GB
    // folder has a file, that one wins although "en" is still there.
    install("en", "default", {{"Дата", "Date (en)"}});
    useLanguage("en_GB");
    EXPECT_EQ(catalogFile(), moPath(tmp.path(), "en", "default"));
    EXPECT_EQ(translate("Дата"), QString("Date (en)"));

    install("en_GB", "default", {{"Дата", "Date (en_GB)"}});
    // The same code again, on purpose: setting the language is what discards the earlier choice of
    // file.
    useLanguage("en_GB");
    EXPECT_EQ(catalogFile(), moPath(tmp.path(), "en_GB", "default"));
    EXPECT_EQ(translate("Дата"), QString("Date (en_GB)"));
}

TEST_F(Catalogue, EmptyCodeTakesLangWithoutItsCodeSet)
{
    // From the environment the part after the dot is cut off, so "en_US.UTF-8" becomes "en_US",
    // which then follows the usual search: the full code, then "en".
    qputenv("LANG", "en_US.UTF-8");
    install("en", "default", {{"Дата", "Date (en)"}});
    useLanguage("");
    EXPECT_EQ(currentLanguage(), QString("en_US"));
    EXPECT_EQ(translate("Дата"), QString("Date (en)"));

    install("en_US", "default", {{"Дата", "Date (en_US)"}});
    useLanguage("");
    EXPECT_EQ(translate("Дата"), QString("Date (en_US)"));

    // A code given by the host is used as it stands.
    useLanguage("en_US.UTF-8");
    EXPECT_EQ(currentLanguage(), QString("en_US.UTF-8"));
}

TEST_F(Catalogue, EachDomainHasItsOwnFile)
{
    install("xx", "default", {{"Дата", "Date"}});
    install("xx", "other", {{"Дата", "Datum"}});
    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString("Date"));
    // No useLanguage() is needed after a change of domain. A domain without a file gives the
    // source text and not the texts of the domain used before.
    setDomain("other");
    EXPECT_EQ(translate("Дата"), QString("Datum"));
    setDomain("none");
    EXPECT_EQ(translate("Дата"), QString("Дата"));
}

// Covers both outcomes, a failed search and an opened file. In each case the file on disk changes
// first without effect, and the new content shows only after useLanguage(), even with the same
// code.
TEST_F(Catalogue, OutcomeIsKeptUntilTheLanguageChanges)
{
    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString("Дата")); // not found, and remembered
    install("xx", "default", {{"Дата", "Date 1"}});
    EXPECT_EQ(translate("Дата"), QString("Дата"));

    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString("Date 1")); // opened, and kept
    install("xx", "default", {{"Дата", "Date 2"}});
    EXPECT_EQ(translate("Дата"), QString("Date 1"));

    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString("Date 2"));
}

TEST_F(Catalogue, DamagedOrBigEndianFilesInPlace)
{
    QByteArray damaged = buildMo({{"Дата", "Date"}});
    // Losing the last byte is enough to make the catalogue unreadable, and a damaged one must give
    // the source text rather than part of a translation.
    damaged.chop(1);
    writeFile(moPath(tmp.path(), "xx", "default"), damaged);
    useLanguage("xx");
    Messages m;
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    // Said once, naming the file and what is wrong with it; again after the language is set again.
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0].first, QString("Localization problem"));
    EXPECT_EQ(m.shown[0].second.toStdString(),
              ("The translation for the language code xx (in " + moPath(tmp.path(), "xx", "default") +
               ") cannot be read: translation outside the file or not terminated. "
               "The texts are shown untranslated.").toStdString());
    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    EXPECT_EQ(m.shown.size(), 2u);

    // The byte order alone is no damage: the text is translated and the count of messages stays at
    // 2.
    install("yy", "default", {{"Дата", "Date"}}, /*big=*/true);
    useLanguage("yy");
    EXPECT_EQ(translate("Дата"), QString("Date"));
    EXPECT_EQ(m.shown.size(), 2u);
}

// The catalogue folder becomes tmp/locale, and real catalogues are placed beside it. Joined as a
// plain path, ".." would reach tmp/LC_MESSAGES/default.mo and "../xx" would reach tmp/xx. The
// first two characters of "../xx" are ".." again, so the fallback has to refuse as well.
TEST_F(Catalogue, CodesThatLeaveTheCatalogueFolderFindNothing)
{
    // Catalogues one level above the folder must not be reachable by a code.
    setCatalogDir(tmp.filePath("locale"));
    writeFile(tmp.filePath("LC_MESSAGES/default.mo"), buildMo({{"Дата", "Date"}}));
    writeFile(moPath(tmp.path(), "xx", "default"), buildMo({{"Дата", "Date"}}));
    for (const char *code : {"..", "../xx", "..\\xx"}) {
        useLanguage(code);
        EXPECT_EQ(catalogFile(), QString()) << code;
        EXPECT_EQ(translate("Дата"), QString("Дата")) << code;
    }
    // The folder must exist, or the path would fail for that reason alone and the check would
    // prove nothing. From locale/x/LC_MESSAGES, three steps up lead to tmp, and the domain then
    // points at the existing xx catalogue.
    QDir(tmp.path()).mkpath("locale/x/LC_MESSAGES");
    setDomain("../../../xx/LC_MESSAGES/default");
    useLanguage("x");
    EXPECT_EQ(catalogFile(), QString());
    EXPECT_EQ(translate("Дата"), QString("Дата"));
}

TEST_F(Catalogue, TranslationsKeepTheirFullUnicode)
{
    // Captions never cross the C interface: nothing is lost to code page 1251.
    install("xx", "default", {{"Дата", "Dat€ ✓ 😀 №"}});
    useLanguage("xx");
    EXPECT_EQ(translate("Дата"), QString::fromUtf8("Dat€ ✓ 😀 №"));
    EXPECT_EQ(translate("Дата ✓"), QString::fromUtf8("Дата ✓"));
}

TEST_F(Catalogue, CatalogueNotDeclaringUtf8TurnsItsDomainOff)
{
    // A domain of its own: the switch-off lasts for the process.
    const QString domain = "latin_only";
    writeFile(moPath(tmp.path(), "xx", domain),
              buildMo({{"Дата", "Date"}}, false, utf8Header("ISO-8859-1")));
    // Both are valid catalogues: one shows that the domain stays off for another language too, the
    // other that a different domain is not affected.
    install("yy", domain, {{"Дата", "Datum"}});
    install("yy", "default", {{"Дата", "Data"}});
    setDomain(domain);
    useLanguage("xx");
    Messages m;
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0].first, QString("Localization problem"));
    EXPECT_TRUE(m.shown[0].second.contains("xx"));
    EXPECT_TRUE(m.shown[0].second.contains(moPath(tmp.path(), "xx", domain)));

    useLanguage("yy"); // a sound catalogue of the same domain stays unused
    EXPECT_EQ(translate("Дата"), QString("Дата"));
    setDomain("default");
    EXPECT_EQ(translate("Дата"), QString("Data"));
    // Neither the later language nor the other domain may repeat the message.
    EXPECT_EQ(m.shown.size(), 1u);
}
