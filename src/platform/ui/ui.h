#pragma once
// Windowing: the host's window owns every window the library opens.
#include <QString>
#include <cstdint>

class QWidget;

namespace pr::ui {

// Creates the Qt application object when the host has none (offscreen when
// there is no display). Safe to call repeatedly.
void ensureApplication();

// The host's window (an X11 window id, 0 for none). ownerWidget() is a widget
// standing for it, to parent dialogs; nullptr when there is none.
void setOwnerWindow(uintptr_t xid);
QWidget *ownerWidget();

// A modal message box owned by the host's window; without a display the text
// goes to standard error. A host's message handler (messages.h) gets it instead.
enum class Icon { Information, Warning, Error };
void showMessage(const QString &title, const QString &text, Icon icon = Icon::Information);

// Qt's own texts (preview dialog and toolbar, print and page set-up dialogs,
// the status window's button) in a language ("bg", "bg_BG"): the system's Qt
// translations, replacing those this function loaded before. A host whose
// application already translates Qt keeps its own choice. Returns whether Qt's
// translations for the language are in force now.
bool useQtTranslations(const QString &language);

} // namespace pr::ui
