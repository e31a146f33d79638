#pragma once
// The host's choice of language and catalogue domain.
#include <QString>

namespace pr::i18n {

// Stores both, makes the domain current and selects the language (an empty
// code: from LANG, else the system locale). Nothing already set is
// re-translated; captions follow on the next opening of a report project.
void SetLang(const QString &code, const QString &domain);

// The values last given to SetLang, unchanged ("" and "default" before any).
QString languageCode();
QString catalogueDomain();

} // namespace pr::i18n
