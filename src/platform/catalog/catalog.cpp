// Catalogue selection and lookup.
//
// One set of settings for the whole process (folders, domain, language)
// and, for the current language, the catalogues opened so far, one per
// domain. A domain's catalogue is looked for on its first lookup and the
// outcome is kept, found or not, until the language or the directory changes:
// a lookup never touches the disk twice for the same answer.
//
// A catalogue that does not declare UTF-8 cannot be trusted to hold the keys
// as this library writes them; its domain is switched off for the rest of
// the process, and the user is told once.
#include "platform/catalog/catalog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QDir>
#include <cstdio>
#include <map>

#include "platform/common/modulefolder.h"

namespace pr::catalog {
namespace {

struct State {
    QStringList dirs;
    bool dirSet = false;
    QString domain = QStringLiteral("default");
    QString language;
    bool languageSet = false;
    // Per domain, for the current language: the catalogue, or nullopt when
    // none was found (or it did not parse).
    std::map<QString, std::optional<MoFile>> opened;
    QSet<QString> disabled;
    std::function<void(const QString &, const QString &)> handler;
};

QMutex &mutex()
{
    static QMutex m;
    return m;
}

State &state()
{
    static State s;
    return s;
}

// The folder of the module that holds this code: the shared library in a
// host, the executable in a test.
QString moduleLocaleDir()
{
    const QString dir = moduleFolder(reinterpret_cast<const void *>(&moduleLocaleDir));
    return dir.isEmpty() ? QStringLiteral("locale") : dir + QStringLiteral("/locale");
}

QString languageFromEnvironment()
{
    QString v = qEnvironmentVariable("LANG");
    if (v.isEmpty())
        v = QLocale::system().name();
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        v.truncate(dot);
    return v;
}

// Language codes and domains come from the host; one that would step out of
// the catalogue folder names no catalogue.
bool isPlainName(const QString &s)
{
    return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..")
        && !s.contains(QLatin1Char('/')) && !s.contains(QLatin1Char('\\'))
        && !s.contains(QChar(0));
}

// Callers hold the mutex.
QStringList dirsLocked()
{
    State &s = state();
    if (!s.dirSet) {
        s.dirs = {moduleLocaleDir()};
        s.dirSet = true;
    }
    return s.dirs;
}

QString languageLocked()
{
    State &s = state();
    if (!s.languageSet) {
        s.language = languageFromEnvironment();
        s.languageSet = true;
    }
    return s.language;
}

// Folder by folder: a catalogue beside the module, for the language or its
// first two letters, wins over any installed one.
QString findFileLocked(const QString &domain)
{
    const QString lang = languageLocked();
    if (!isPlainName(lang) || !isPlainName(domain))
        return {};
    QStringList tries{lang};
    const QString shortLang = lang.left(2);
    if (shortLang != lang && isPlainName(shortLang))
        tries << shortLang;
    for (const QString &dir : dirsLocked()) {
        if (dir.isEmpty())
            continue;
        for (const QString &code : tries) {
            const QString path = dir + QLatin1Char('/') + code + QStringLiteral("/LC_MESSAGES/")
                + domain + QStringLiteral(".mo");
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

struct Notice {
    QString title, text;
};

std::optional<MoFile> openLocked(const QString &domain, Notice &notice)
{
    const QString path = findFileLocked(domain);
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    QString damage;
    std::optional<MoFile> mo;
    if (!f.open(QIODevice::ReadOnly))
        damage = f.errorString();
    else
        mo = MoFile::parse(f.readAll(), &damage);
    if (!mo) {
        // A damaged file is as good as none: the source texts are used. The
        // user is told, once until the language changes (the outcome is kept).
        notice.title = QStringLiteral("Localization problem");
        notice.text = QStringLiteral("The translation for the language code %1 (in %2) cannot be read: %3. "
                                     "The texts are shown untranslated.")
                          .arg(languageLocked(), QDir::toNativeSeparators(path), damage);
        return std::nullopt;
    }
    if (mo && !mo->declaresUtf8()) {
        state().disabled.insert(domain);
        notice.title = QStringLiteral("Localization problem");
        notice.text = QStringLiteral("The translation for the language code %1 (in %2) does not "
                                     "declare the character set UTF-8. Translations are turned off.")
                          .arg(languageLocked(), QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    return mo;
}

} // namespace

void setCatalogDir(const QString &dir)
{
    setCatalogDirs({dir});
}

void setCatalogDirs(const QStringList &dirs)
{
    QMutexLocker lock(&mutex());
    state().dirs = dirs;
    state().dirSet = true;
    state().opened.clear();
}

QString catalogDir()
{
    QMutexLocker lock(&mutex());
    const QStringList dirs = dirsLocked();
    return dirs.isEmpty() ? QString() : dirs.first();
}

void setDomain(const QString &domain)
{
    QMutexLocker lock(&mutex());
    state().domain = domain;
}

QString domain()
{
    QMutexLocker lock(&mutex());
    return state().domain;
}

void useLanguage(const QString &code)
{
    QMutexLocker lock(&mutex());
    State &s = state();
    s.language = code.isEmpty() ? languageFromEnvironment() : code;
    s.languageSet = true;
    s.opened.clear();
}

QString currentLanguage()
{
    QMutexLocker lock(&mutex());
    return languageLocked();
}

void setMessageHandler(std::function<void(const QString &, const QString &)> h)
{
    QMutexLocker lock(&mutex());
    state().handler = std::move(h);
}

void message(const QString &title, const QString &text)
{
    std::function<void(const QString &, const QString &)> h;
    {
        QMutexLocker lock(&mutex());
        h = state().handler;
    }
    // Called without the lock: a handler may well look texts up itself.
    if (h) {
        h(title, text);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
}

QString translate(const QString &source)
{
    std::optional<QString> found;
    Notice notice;
    if (!source.isEmpty()) { // the empty key is the catalogue's header, not a text
        QMutexLocker lock(&mutex());
        State &s = state();
        const QString dom = s.domain;
        if (!s.disabled.contains(dom)) {
            auto it = s.opened.find(dom);
            if (it == s.opened.end())
                it = s.opened.emplace(dom, openLocked(dom, notice)).first;
            if (it->second)
                found = it->second->lookup(source.toUtf8());
        }
    }
    if (!notice.title.isEmpty())
        message(notice.title, notice.text);
    return found.value_or(source);
}

QString catalogFile()
{
    QMutexLocker lock(&mutex());
    return findFileLocked(state().domain);
}

} // namespace pr::catalog
