/*
 * Holds the statistics titles shared by the whole process: both lists start with built-in
 * Bulgarian texts, the caption translator replaces them, and the statistics builder reads them by
 * index through the checked functions. Position is the only link between a title and its counter,
 * so reordering a list mislabels rows without any error.
 */
#include "i18n/titles.h"

namespace pr::i18n {
namespace {

// The initial texts differ from the catalogue keys (see
// TPrintaratrans::LoadResolutionTitles) by the trailing blanks of indexes
// 0, 1, 2 and 6: a report printed before any translation shows them so.
std::array<QString, 12> initialResolutionTitles()
{
    return {
        QStringLiteral("Резолюции общо "),
        QStringLiteral("Ръчно Генерирани (РГ) "),
        QStringLiteral("РГ - Изпълнени в срок "),
        QStringLiteral("РГ - Изпълнени пресрочени"),
        QStringLiteral("РГ - Неизпълнени пресрочени"),
        QStringLiteral("РГ - Неизпълнени в срок"),
        QStringLiteral("Автоматично Генерирани(АГ) "),
        QStringLiteral("АГ - Изпълнени в срок"),
        QStringLiteral("АГ - Изпълнени пресрочени"),
        QStringLiteral("АГ - Неизпълнени пресрочени"),
        QStringLiteral("АГ - Неизпълнени в срок"),
        QStringLiteral("АГ - Временно спряни"),
    };
}

// Unlike the resolution list, these equal the lookup keys in LoadDocumentTitles, including the
// blank ending index 2.
std::array<QString, 6> initialDocumentTitles()
{
    return {
        QStringLiteral("Документи общо"),
        QStringLiteral("Приключени, преср."),
        QStringLiteral("Приключени в срок "),
        QStringLiteral("Неприключени, преср."),
        QStringLiteral("Неприключени, непреср."),
        QStringLiteral("Временно спрени"),
    };
}

} // namespace

// Filled by code during loading, so another source file's static initialiser must not rely on them
// being ready.
std::array<QString, 12> ResolutionTitles = initialResolutionTitles();
std::array<QString, 6> DocumentTitles = initialDocumentTitles();

QString resolutionTitle(int index)
{
    // The size is cast to int to keep the comparison signed; 11 is the last valid index, while -1
    // and 12 give the empty text.
    return index >= 0 && index < int(ResolutionTitles.size()) ? ResolutionTitles[index] : QString();
}

QString documentTitle(int index)
{
    return index >= 0 && index < int(DocumentTitles.size()) ? DocumentTitles[index] : QString();
}

// Only the titles go back; an engine component already translated keeps its texts and its flag.
void resetTitles()
{
    ResolutionTitles = initialResolutionTitles();
    DocumentTitles = initialDocumentTitles();
}

} // namespace pr::i18n
