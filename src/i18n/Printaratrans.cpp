#include "i18n/Printaratrans.h"

#include <QHash>
#include <utility>
#include <vector>

#include "i18n/titles.h"
#include "platform/catalog/catalog.h"
#include "platform/report/engine.h"
#include "platform/ui/ui.h"

namespace {

using pr::_;
namespace catalog = pr::catalog;
namespace report = pr::report;
using pr::i18n::DocumentTitles;
using pr::i18n::ResolutionTitles;
using Captions = std::vector<std::pair<const char *, QString>>;

// The caption parameters of a kind, in the order they are set: each value is
// the translation of its Bulgarian source text, and where a report prints a
// separator after the caption, that separator follows untranslated.
Captions captionsOf(uint8_t kind)
{
    // The case numbers are the indexes of the name list in projectName, so the two must change
    // together: kind 3 takes the captions below and sets them in "rav_dayrepU".
    switch (kind) {
    case 0:
        return {{"podatel", _("Подател")},
                {"polu4atel", _("Получател")}};
    case 1:
        return {{"title", _("ИНФОРМАЦИЯ ЗА ПОЛОЖЕНИТЕ ЦИФРОВИ ПОДПИСИ, ГЕНЕРИРАНА ОТ СИСТЕМАТА ВЕЛМОР-ОФИС")},
                {"dok_num", _("КЪМ ДОКУМЕНТ с № ")},
                {"about", _("Относно") + ":"},
                {"slujitel", _("Служител")},
                {"data", _("Дата")},
                {"sust", _("Състояние")},
                {"nivo", _("Ниво")},
                {"validen", _("Валиден* - електронния подпис е валиден, но сертификата е анулиран след датата на подписване")},
                {"str", _("Стр.")},
                {"dobaven", _("Добавен") + ":"}};
    case 2:
        return {{"ot", _("от")},
                {"dok_no", _("към Док. Но")},
                {"podatel", _("подател")}};
    case 3:
        return {{"chujd_nom", _("Чужд изх. №")},
                {"napravlenie", _("Направление")},
                {"about", _("Относно")},
                {"str", _("Стр.")}};
    case 4:
        return {{"regkard", _("Регистрационно контролна карта")},
                {"na6_reg", _("Наш рег. индекс/дата")},
                {"koresp", _("Кореспондент - адрес")},
                {"doc_type", _("Вид Документ")},
                {"izpulnitel", _("Изпълнител")},
                {"koresp_reg", _("Кореспондентски рег. индекс")},
                {"data", _("Дата") + ":"},
                {"izpraten", _("Изпратен до") + ":"},
                {"reg", _("Рег. индекс")},
                {"klasirane", _("Класиране") + ":"}};
    case 5:
        return {{"title", _("Регистрационно контролна карта")},
                {"coresp", _("Кореспонденти") + ":"},
                {"nash_reg", _("Наш рег. инд. - дата") + ":"},
                {"fakt", _("Ф-ра №") + ":"},
                {"srok", _("Срок") + ":"},
                {"priel", _("Приел документите")},
                {"raion", _("Район") + " : "}};
    case 6:
        return {{"title", _("Регистрационно контролна карта")},
                {"coresp", _("Кореспонденти") + " :"},
                {"nash_reg", _("Наш рег. инд. дата") + " :"},
                {"izpulnitel", _("Изпълнител")}};
    case 7:
        return {{"velmor", _("ВЕЛМОР-ОФИС")}};
    case 8:
        return {{"velmor", _("ВЕЛМОР-ОФИС")},
                {"doc", _("Документ")},
                {"zav_na", _("Заведен на") + " : "},
                {"prikl", _("Приключен на")},
                {"nomer", _("Номер")},
                {"zav_ot", _("Заявена от")},
                {"za", _("за")},
                {"na", _("на")},
                {"zaqvka", _("Заявка(задача)") + " :"},
                {"populnena", _("Попълнена от")},
                {"prieta", _("приета")}};
    // Separators stay outside the lookup so that one key serves several layouts: "Относно" gets
    // ":" in kind 1, nothing in kind 3 and " :" here.
    case 9:
        return {{"velmor", _("ВЕЛМОР-ОФИС")},
                {"doc", _("Документ")},
                {"num", _("Номер")},
                {"zav_na", _("Заведен на")},
                {"prikl_na", _("Приключен на")},
                {"about", _("Относно") + " :"},
                {"rez", _("Резолюция")},
                {"zaqv_ot", _("Заявена от")},
                {"za", _("за")},
                {"na", _("на")},
                {"pop_ot", _("Попълнена от")},
                {"prieta", _("Приета")},
                {"zaqvka", _("Заявка(задача)") + " :"}};
    default:
        return {};
    }
}

// What the translator remembers of an engine component it has translated.
// Keyed by address; a new component at a reused address is told apart by
// its `translated` flag being false.
struct EngineMark {
    QString language;      // the language its texts were translated to
    QString warnedFor;     // the other language already complained about
};

// The table is built on first use. Its keys are only compared as addresses and never followed, so
// an entry may outlast its component.
QHash<const report::EngineSystem *, EngineMark> &engineMarks()
{
    static QHash<const report::EngineSystem *, EngineMark> marks;
    return marks;
}

void translateEngine(report::EngineSystem &rvs)
{
    const QString language = catalog::currentLanguage();
    EngineMark &mark = engineMarks()[&rvs];
    if (!rvs.translated) {
        // Once per engine component: its texts, once replaced by their
        // translations, are no longer the keys they were looked up by.
        rvs.titleSetup = _(rvs.titleSetup);
        rvs.titleStatus = _(rvs.titleStatus);
        rvs.titlePreview = _(rvs.titlePreview);
        rvs.statusFormat = _(rvs.statusFormat);
        rvs.statusPrintFormat = _(rvs.statusPrintFormat);
        rvs.printJobTitle = _(rvs.printJobTitle);
        rvs.statusWriteFormat = _(rvs.statusWriteFormat);
        rvs.statusPageOfCount = _(rvs.statusPageOfCount);
        for (QString *t : {&rvs.statusDocumentOf, &rvs.statusRowOf, &rvs.statusSecondsLeft, &rvs.statusMinutesLeft})
            *t = _(*t);
        for (QString *t : rvs.preview.all())
            *t = _(*t);
        // The dialogs Qt draws around them follow in the same language.
        pr::ui::useQtTranslations(language);
        rvs.translated = true;
        mark = {language, QString()};
        return;
    }
    if (language == mark.language) {
        mark.warnedFor.clear();
        return;
    }
    if (language == mark.warnedFor)
        return;
    mark.warnedFor = language;
    catalog::message(QStringLiteral("Error"),
                     QStringLiteral("The language was switched in an incorrect way: the report engine's "
                                    "texts were translated to \"%1\" and are not translated again to \"%2\".")
                         .arg(mark.language, language));
}

} // namespace

// Kinds follow their own order, not the data module's declaration order: "rav_PersRepU" is kind 7
// although it is declared before "rav_dayrepU", kind 3. The argument is unsigned, so only the
// upper bound needs a check; 10 gives the empty name.
QString TPrintaratrans::projectName(uint8_t reportKind)
{
    static const char *const names[] = {
        "rav_CorRepU", "rav_OrvRep", "rav_IntDocRep", "rav_dayrepU", "rav_kregkU",
        "rav_pregcartU", "rav_regcartU", "rav_PersRepU", "rav_rep2doc", "rav_rdunit",
    };
    return reportKind < std::size(names) ? QString::fromLatin1(names[reportKind]) : QString();
}

void TPrintaratrans::TranslateCaptions(
    uint8_t reportKind,
    const std::function<report::ReportProject *(const QString &componentName)> &findProject,
    report::EngineSystem &rvs)
{
    const QString name = projectName(reportKind);
    // The condition covers both tests before the call: an unknown kind or an empty findProject
    // yields no project, and calling an empty std::function would throw. Without a project only
    // the captions are skipped.
    if (report::ReportProject *project = name.isEmpty() || !findProject ? nullptr : findProject(name)) {
        for (const auto &[param, value] : captionsOf(reportKind))
            project->setParam(QString::fromLatin1(param), value);
    }
    // Titles and engine texts belong to no single kind, so they are refreshed even when no project
    // was found.
    LoadResolutionTitles();
    LoadDocumentTitles();
    translateEngine(rvs);
}

// List order is a contract with CalcStatistics, which writes title i beside counter i under key 11
// + i: index 3, done by hand but late, becomes key 14. Index 0 is not read there, since that row's
// title is built from the caller's label.
void TPrintaratrans::LoadResolutionTitles()
{
    ResolutionTitles = {
        _("Резолюции общо"),
        _("Ръчно Генерирани (РГ)"),
        _("РГ - Изпълнени в срок"),
        _("РГ - Изпълнени пресрочени"),
        _("РГ - Неизпълнени пресрочени"),
        _("РГ - Неизпълнени в срок"),
        _("Автоматично Генерирани(АГ)"),
        _("АГ - Изпълнени в срок"),
        _("АГ - Изпълнени пресрочени"),
        _("АГ - Неизпълнени пресрочени"),
        _("АГ - Неизпълнени в срок"),
        _("АГ - Временно спряни"),
    };
}

// The order matches the document counters of CalcStatistics, stored under key 1 + i. The blank
// ending index 2 is part of the lookup key, so trimming it would ask for a different text.
void TPrintaratrans::LoadDocumentTitles()
{
    DocumentTitles = {
        _("Документи общо"),
        _("Приключени, преср."),
        _("Приключени в срок "),
        _("Неприключени, преср."),
        _("Неприключени, непреср."),
        _("Временно спрени"),
    };
}
