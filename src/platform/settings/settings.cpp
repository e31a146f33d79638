#include "platform/settings/settings.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <optional>

namespace pr::settings {

namespace {

QString g_moduleDir;
QString g_systemDir = QStringLiteral("/etc/printara");
// Empty until the first current(), reload() or setCurrent(); current() takes emptiness as the sign
// to load.
std::optional<Settings> g_current;
QDateTime g_fixedNow;

// A Qt long time format names the time zone ("t"); the regional long time of the
// desktop this library replaces never did, and a zone abbreviation on a printed
// card only confuses. Drop the token and the blank before it.
QString withoutTimeZone(const QString &format) {
    QString out;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Quoted text is literal in a Qt format, so a 't' inside it must stay. A doubled quote
        // flips the flag twice and leaves it as it was.
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == u't') {
            // A run such as "tttt" is one token and goes as a whole: "HH:mm:ss tttt" becomes
            // "HH:mm:ss".
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            while (out.endsWith(u' '))
                out.chop(1);
            continue;
        }
        out += c;
    }
    // Catches the blank left behind when the token stood first, as in "t HH:mm".
    return out.trimmed();
}

// A locale name of the environment ("bg_BG.UTF-8", "de_DE@euro") as Qt
// takes it; "" when it names none: unset, C, POSIX, or unknown to Qt.
QString realLocaleName(QString name) {
    for (const QChar c : {QChar(u'.'), QChar(u'@')}) {
        const qsizetype at = name.indexOf(c);
        if (at >= 0) name.truncate(at);
    }
    if (name.isEmpty() || name == u"C" || name == u"POSIX") return QString();
    // QLocale falls back to the C locale for a name it does not know, which is how an unknown name
    // is told here.
    return QLocale(name).language() == QLocale::C ? QString() : name;
}

// "yy" becomes "yyyy" outside quoted text.
QString fourDigitYear(const QString &format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u'y') {
            out += c;
            ++i;
            continue;
        }
        // The whole run is measured first, so "d.M.yy" becomes "d.M.yyyy" while an existing "yyyy"
        // is copied unchanged.
        qsizetype n = 0;
        while (i + n < format.size() && format.at(i + n) == u'y') ++n;
        out += n == 2 ? QStringLiteral("yyyy") : QString(n, u'y');
        i += n;
    }
    return out;
}

// The process's locale for dates and times, as the C library reads it.
QString timeLocaleOfProcess() {
    // The first non-empty variable decides. LC_ALL=C therefore ends the search even if LANG names
    // a real locale, and realLocaleName() later turns that "C" into no locale.
    for (const char *v : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString s = qEnvironmentVariable(v);
        if (!s.isEmpty()) return s;
    }
    return QString();
}

QString g_language;
bool g_loaded = false; // g_current came from load(), not from setCurrent()

} // namespace

Regional regionalFor(const QString &timeLocale, const QString &language, const Regional &configured) {
    Regional r;
    const QString system = realLocaleName(timeLocale);
    const QString lang = realLocaleName(language);
    if (!system.isEmpty() || !lang.isEmpty()) {
        r.locale = QLocale(system.isEmpty() ? lang : system);
    } else {
        r.locale = QLocale(QLocale::Bulgarian, QLocale::Bulgaria);
    }
    if (system.isEmpty()) {
        // No locale of the process's own: the registry's numeric forms, the
        // ones adt2str prints beside them on the same page, in every
        // language; only month and day names follow the report's language.
        r.shortDate = QStringLiteral("dd.MM.yyyy");
        r.shortTime = QStringLiteral("HH:mm");
        r.longTime = QStringLiteral("HH:mm:ss");
    } else {
        r.shortDate = fourDigitYear(r.locale.dateFormat(QLocale::ShortFormat));
        r.shortTime = withoutTimeZone(r.locale.timeFormat(QLocale::ShortFormat));
        r.longTime = withoutTimeZone(r.locale.timeFormat(QLocale::LongFormat));
    }
    if (!configured.shortDate.isEmpty()) r.shortDate = configured.shortDate;
    if (!configured.shortTime.isEmpty()) r.shortTime = configured.shortTime;
    if (!configured.longTime.isEmpty()) r.longTime = configured.longTime;
    r.decimalSeparator = configured.decimalSeparator;
    return r;
}

namespace {

QChar systemDecimalSeparator() {
    const QString dp = QLocale::system().decimalPoint();
    return dp.isEmpty() ? QChar(u'.') : dp.at(0);
}

// The INI file read line by line: "[Section]", "Key=value", comments starting
// with ';' or '#'. A value is the rest of its line, trimmed, taken as written,
// so a password or an organisation's name may hold ',', ';' or '\\'; double
// quotes around it are dropped (they keep leading or trailing blanks).
class IniFile {
public:
    // Reads the whole file at once. If it cannot be opened the table stays empty, and each lookup
    // then yields its caller's fallback.
    explicit IniFile(const QString &path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        QString section;
        for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            // A byte order mark is not white space to trimmed(), and left in place it would hide
            // the '[' of the first section.
            if (line.startsWith(QChar(0xFEFF)))
                line.remove(0, 1);
            // Also removes the carriage return of files with Windows line ends.
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                section = line.mid(1, line.size() - 2).trimmed().toLower();
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // Skips a line without '=' and one with nothing before it.
            if (eq <= 0)
                continue;
            // The first '=' splits the line, so a value may itself contain '='.
            QString value = line.mid(eq + 1).trimmed();
            // The length test keeps a value that is a single quote character from counting as a
            // quoted pair.
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            // Section and key are stored in lower case, which makes lookups ignore case. A key
            // given twice in a section keeps its last value.
            values_.insert(section + u'/' + line.left(eq).trimmed().toLower(), value);
        }
    }
    // Groups do not nest: a second call replaces the first.
    void beginGroup(const QString &g) { group_ = g.toLower(); }
    void endGroup() { group_.clear(); }
    QVariant value(const QString &key) const {
        const auto it = values_.constFind(group_ + u'/' + key.toLower());
        return it == values_.cend() ? QVariant() : QVariant(*it);
    }

private:
    QHash<QString, QString> values_;
    QString group_;
};

// The fallback is for an absent key; a key present with an empty value gives an empty string.
QString text(const IniFile &ini, const char *key, const QString &fallback = QString()) {
    const QVariant v = ini.value(QLatin1String(key));
    return v.isValid() ? v.toString() : fallback;
}

bool flag(const IniFile &ini, const char *key, bool fallback) {
    const QString v = text(ini, key).trimmed().toLower();
    if (v.isEmpty())
        return fallback;
    if (v == u"true" || v == u"1" || v == u"yes" || v == u"on")
        return true;
    if (v == u"false" || v == u"0" || v == u"no" || v == u"off")
        return false;
    return fallback;
}

// A whole number of at least 0; anything else keeps the default.
qint64 count(const IniFile &ini, const char *key, qint64 fallback) {
    // toLongLong() clears ok for empty, non-numeric or overflowing text, so "-5" and "12x" both
    // keep the default.
    bool ok = false;
    const qint64 v = text(ini, key).trimmed().toLongLong(&ok);
    return ok && v >= 0 ? v : fallback;
}

Settings load() {
    Settings s;
    s.regionalConfigured.decimalSeparator = systemDecimalSeparator();
    s.regional = regionalFor(timeLocaleOfProcess(), g_language, s.regionalConfigured);
    const QString path = settingsFile();
    if (path.isEmpty())
        return s;
    IniFile ini(path);

    ini.beginGroup(QStringLiteral("Database"));
    const QString driver = text(ini, "Driver").trimmed().toLower();
    if (!driver.isEmpty())
        s.driver = driver;
    s.userName = text(ini, "UserName");
    s.password = text(ini, "Password");
    s.maxRows = count(ini, "MaxRows", s.maxRows);
    s.maxResultMB = count(ini, "MaxResultMB", s.maxResultMB);
    s.reportRole = text(ini, "ReportRole").trimmed();
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Organisation"));
    s.orgShortName = text(ini, "ShortName");
    s.orgFullName = text(ini, "FullName");
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Regional"));
    auto format = [&](const char *key, QString &into) {
        const QString v = text(ini, key).trimmed();
        if (!v.isEmpty())
            into = v;
    };
    format("ShortDate", s.regionalConfigured.shortDate);
    format("ShortTime", s.regionalConfigured.shortTime);
    format("LongTime", s.regionalConfigured.longTime);
    const QString sep = text(ini, "DecimalSeparator");
    if (!sep.isEmpty())
        s.regionalConfigured.decimalSeparator = sep.at(0);
    s.regional = regionalFor(timeLocaleOfProcess(), g_language, s.regionalConfigured);
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Output"));
    s.pdfFolder = text(ini, "PdfFolder").trimmed();
    s.pdfA = flag(ini, "PdfA", false);
    const auto number = [&](const char *key, int fallback, int lo, int hi) {
        bool ok = false;
        const int v = text(ini, key).trimmed().toInt(&ok);
        return ok ? std::clamp(v, lo, hi) : fallback; // an unreadable value keeps the default
    };
    s.pdfCompression = number("PdfCompression", 6, 0, 9);
    s.pdfThreads = number("PdfThreads", 0, 0, 256);
    s.pdfQtWriter = text(ini, "PdfWriter").trimmed().compare(QLatin1String("qt"), Qt::CaseInsensitive) == 0;
    s.paper = text(ini, "Paper").trimmed();
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Templates"));
    s.templateOverride = flag(ini, "Override", false);
    ini.endGroup();
    return s;
}

} // namespace

void setModuleDir(const QString &dir) {
    g_moduleDir = dir;
}

QString moduleDir() {
    if (!g_moduleDir.isEmpty())
        return g_moduleDir;
    // applicationDirPath() needs an application object; before one exists the working directory
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setSystemDir(const QString &dir) {
    g_systemDir = dir;
}

// The order is the precedence: module folder, system folder, then the user's own.
QStringList searchFolders() {
    QString user = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (user.isEmpty() || QDir::isRelativePath(user)) // a relative one is to be ignored
        user = QDir::homePath() + QStringLiteral("/.config");
    return {moduleDir(), g_systemDir, user + QStringLiteral("/printara")};
}

// The first folder holding the file wins and the others are not merged in. Returns an empty string
// when none has it, which load() takes as defaults.
QString settingsFile() {
    for (const QString &folder : searchFolders()) {
        const QString path = QDir(folder).filePath(QStringLiteral("Printara.ini"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The reference points into g_current, so a later reload(), setCurrent() or setReportLanguage()
// changes what its holder sees.
const Settings &current() {
    if (!g_current)
        reload();
    return *g_current;
}

void reload() {
    g_current = load();
    g_loaded = true;
}

void setCurrent(const Settings &s) {
    g_current = s;
    // Marks the regional formats as the caller's own, which setReportLanguage() must not
    // overwrite.
    g_loaded = false;
}

void setReportLanguage(const QString &language) {
    // Remembered even when nothing is loaded yet, so that the next load() uses it.
    g_language = language;
    // Works from regionalConfigured, not from the previous result; otherwise the formats of the
    // old language would count as configured and stick.
    if (g_current && g_loaded)
        g_current->regional = regionalFor(timeLocaleOfProcess(), language, g_current->regionalConfigured);
}

QString databaseDriver() {
    const QString env = qEnvironmentVariable("PRINTARA_DRIVER").trimmed().toLower();
    // When the variable is set, the settings are not consulted and so not loaded.
    return env.isEmpty() ? current().driver : env;
}

QString pdfOutputFolder() {
    const QString env = qEnvironmentVariable("PRINTARA_PDF_DIR");
    if (!env.isEmpty())
        return env;
    const QString configured = current().pdfFolder;
    if (!configured.isEmpty())
        return configured;
    return QDir::currentPath();
}

bool noDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        return true;
    // Asks the running application as well, since the platform may have been chosen by other means
    // than the variable. The cast gives null for no application or one without a GUI, and
    // platformName() is then skipped.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() == u"offscreen")
        return true;
    return false;
}

namespace {
QString g_unreachableDisplay;
}

void setUnreachableDisplay(const QString &reason) { g_unreachableDisplay = reason; }
QString unreachableDisplay() { return g_unreachableDisplay; }

// Makes the same two tests as pdfOutputFolder() and is false exactly when that falls back to the
// working directory; keep the two in step.
bool pdfFolderChosen() {
    return !qEnvironmentVariableIsEmpty("PRINTARA_PDF_DIR") || !current().pdfFolder.isEmpty();
}

QDateTime Clock::now() {
    return g_fixedNow.isValid() ? g_fixedNow : QDateTime::currentDateTime();
}

// An invalid QDateTime, such as a default-constructed one, returns now() to the real time.
void Clock::setFixed(const QDateTime &t) {
    g_fixedNow = t;
}

} // namespace pr::settings
