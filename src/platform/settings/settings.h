#pragma once
// One INI file ("Printara.ini", beside the module or installed, see
// searchFolders) holds every setting; each key has a documented default (see
// README, "Configuration"). Regional formats default to the system locale.
// Time is read through Clock so tests can set it.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace pr::settings {

struct Regional {
    QString shortDate;   // Qt date format, e.g. "dd.MM.yyyy"
    QString shortTime;   // e.g. "HH:mm"
    QString longTime;    // e.g. "HH:mm:ss"
    QChar decimalSeparator;
    QLocale locale;      // month and day names of dates written with these formats
};

// The date and time formats of a report: those of the process's locale for
// times (`timeLocale`: LC_ALL, else LC_TIME, else LANG) when it names a real
// one, with its month names; else (C, POSIX, unset) the registry's numeric
// forms "dd.MM.yyyy", "HH:mm", "HH:mm:ss" in every language, with the month
// names of the report's `language` (the code given to SetLang; Bulgarian when
// it names none the library knows). A short date with a two-digit year is
// widened to four digits: a registry's dates span centuries. Formats in
// `configured` ([Regional]; empty ones are not set) win over both. The
// decimal separator is not part of it.
Regional regionalFor(const QString &timeLocale, const QString &language, const Regional &configured);

// The report's language, passed down by the caller of SetLang; the regional
// formats of current() follow it from now on (a file's [Regional] still wins).
void setReportLanguage(const QString &language);

struct Settings {
    // [Database]
    QString driver = "sqlite";          // sqlite | postgresql | odbc
    QString userName;                   // only for a connection of our own; never used while a handle is adopted
    QString password;
    qint64 maxRows = 10000000;          // rows one query may return (0: no limit)
    qint64 maxResultMB = 1024;          // memory one query's rows may hold (0: no limit)
    QString reportRole;                 // PostgreSQL: the role reports run as (SET LOCAL ROLE), empty: the session's
    // [Organisation] The signature sheet's heading prints orgFullName when the
    // host's organisation, in capitals, equals orgShortName. Default: both
    // empty, so the heading is the host's text.
    QString orgShortName;
    QString orgFullName;
    // [Regional]: in effect (see regionalFor); what the file names, as given
    Regional regional;
    Regional regionalConfigured;
    // [Output]
    QString pdfFolder;                  // where preview goes without a display; PRINTARA_PDF_DIR overrides
    bool pdfA = false;                  // write PDF/A-1b
    int pdfCompression = 6;             // deflate level of PDF streams, 0 (none) to 9
    int pdfThreads = 0;                 // pages of a PDF compressed at once; 0: by its length (pdf.cpp)
    bool pdfQtWriter = false;           // PdfWriter=qt: Qt's PDF writer instead of ours (for comparison)
    QString paper;                      // Paper: the sheet of reports that keep the printer's paper ("" the system's)
    // [Templates]
    bool templateOverride = false;      // a file under ravefiles/ in the working directory replaces the built-in template
};

// Directory of the loaded module (set once by the boundary; tests may set it).
void setModuleDir(const QString &dir);
QString moduleDir();

// Where Printara.ini is looked for, in order; the first file found is the one
// read: moduleDir(), /etc/printara, $XDG_CONFIG_HOME/printara (~/.config/printara).
QStringList searchFolders();
// The file read now; "" when there is none (all defaults).
QString settingsFile();
// Tests: the system folder instead of /etc/printara.
void setSystemDir(const QString &dir);

// Loads settingsFile() (none: all defaults). Cached; reload() re-reads (tests, a
// new cycle).
const Settings &current();
void reload();
// Tests replace the whole set (kept as given, whatever language follows).
void setCurrent(const Settings &s);

// The effective no-display output folder: PRINTARA_PDF_DIR, else [Output] PdfFolder,
// else the current directory.
QString pdfOutputFolder();

// The effective database driver: PRINTARA_DRIVER when set (a host that picks
// the driver itself, such as the command-line host's --pg), else [Database] Driver.
QString databaseDriver();

// True when there is no display: neither DISPLAY nor WAYLAND_DISPLAY, or Qt runs offscreen.
bool noDisplay();
// Why the display that the environment names could not be used when the
// application was created ("" when it could, or none was named). A preview then
// fails with it, unless a folder for previews without a display was chosen.
void setUnreachableDisplay(const QString &reason);
QString unreachableDisplay();
// Whether PRINTARA_PDF_DIR or [Output] PdfFolder chose that folder.
bool pdfFolderChosen();

// The one clock. Tests fix it; otherwise it is the system time.
class Clock {
public:
    static QDateTime now();
    static void setFixed(const QDateTime &t); // invalid QDateTime: back to the system time
};

} // namespace pr::settings
