#pragma once
// The catalogue platform: GNU gettext MO catalogues, looked up at the moment
// of use. Process-wide state, as the host sees one library.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace pr::catalog {

// Code page 1251, exact both ways for every byte value the code page defines;
// a character the code page cannot hold becomes '?'.
QByteArray toCp1251(const QString &s);
QString fromCp1251(const char *s);          // nullptr reads as empty
QString fromCp1251(const QByteArray &s);
QString throughCp1251(const QString &s);    // toCp1251 then back

// One parsed MO file (both byte orders; hash table not needed). A damaged file
// (truncated, offsets or lengths outside the file, a string without its
// terminating zero) does not parse.
class MoFile {
public:
    static std::optional<MoFile> parse(const QByteArray &data, QString *error = nullptr);
    // Translation of a UTF-8 key (msgid), if present and not empty.
    std::optional<QString> lookup(const QByteArray &key) const;
    QString header() const;      // translation of the empty msgid
    bool declaresUtf8() const;   // header's Content-Type charset is UTF-8
    int count() const;
private:
    QByteArray data_;
    struct Entry { QByteArray key; quint32 off, len; };
    std::vector<Entry> entries_; // sorted by key
};

// Platform set-up and selection
void setCatalogDir(const QString &dir);      // "<module dir>/locale"
// The folders a catalogue is looked for in, in order (the first is
// catalogDir()): beside the module, then the installation's share/locale.
void setCatalogDirs(const QStringList &dirs);
QString catalogDir();
void setDomain(const QString &domain);       // default "default"
QString domain();
// Non-empty code: used unchanged. Empty: LANG (from the first '.' dropped),
// else the system locale ("bg_BG"). Closes opened catalogues.
void useLanguage(const QString &code);
QString currentLanguage();
// Platform messages ("Localization problem", "Error") go through this; the
// boundary routes it to a message box owned by the host window.
void setMessageHandler(std::function<void(const QString &title, const QString &text)> h);
void message(const QString &title, const QString &text);

// The lookup: translation of a source text in the current domain and
// language, or the source text, in full Unicode: only texts that cross the C
// interface are code page 1251.
QString translate(const QString &source);

// Path of the catalogue file that would be opened now ("" when none exists).
QString catalogFile();

} // namespace pr::catalog

namespace pr {
inline QString _(const QString &source) { return catalog::translate(source); }
} // namespace pr
