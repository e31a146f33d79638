#include "platform/text/fontlist.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pr::report::fontlist {
namespace {

// Raised whenever what is kept or how it is drawn changes.
constexpr quint32 kMagic = 0x50524641; // "PRFA"
constexpr quint32 kFormat = 2;
// Limits no real answer comes near; past them the file is not ours.
constexpr quint32 kMaxItems = 100000;

QString fcString(FcPattern *p, const char *object, int n) {
    FcChar8 *v = nullptr;
    return FcPatternGetString(p, object, n, &v) == FcResultMatch ? QString::fromUtf8(reinterpret_cast<char *>(v))
                                                                 : QString();
}

// Whether Qt's font database holds the font under `family`: its first family
// name, or a further one naming a subfamily of its own (same language, a style
// of its own, like DejaVu Sans Condensed). A further name that is a mere alias
// is resolved by Qt to the first family, all its members with it.
bool registeredAs(FcPattern *p, const QString &family) {
    const QString first = fcString(p, FC_FAMILY, 0);
    if (first.compare(family, Qt::CaseInsensitive) == 0) return true;
    for (int k = 1;; ++k) {
        const QString alt = fcString(p, FC_FAMILY, k);
        if (alt.isNull()) return false;
        if (alt.compare(family, Qt::CaseInsensitive) != 0) continue;
        const QString style = fcString(p, FC_STYLE, 0), altStyle = fcString(p, FC_STYLE, k);
        const QString lang = fcString(p, FC_FAMILYLANG, 0), altLang = fcString(p, FC_FAMILYLANG, k);
        return lang == (altLang.isNull() ? lang : altLang) && !altStyle.isNull() && altStyle != style;
    }
}

QString askStandIn(const QString &family) {
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    QString standIn;
    if (match) {
        standIn = fcString(match, FC_FAMILY, 0);
        FcPatternDestroy(match);
    }
    return standIn;
}

// What fontconfig reads from the environment, and its own version: a
// different one is a different set-up. The program too: its set-up may
// answer each program its own way, by the name of the program's file.
QByteArray environmentKey() {
    QByteArray key = "fontconfig " + QByteArray::number(FcGetVersion()) + " format " + QByteArray::number(kFormat);
    key += "\nprogram " + QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).split('/').last();
    for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "HOME",
                             "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LANG", "LANGUAGE", "LC_ALL",
                             "LC_CTYPE", "LC_MESSAGES"}) {
        const char *v = std::getenv(name);
        key += '\n';
        key += name;
        key += v ? "=" + QByteArray(v) : QByteArray(" unset");
    }
    return key;
}

quint64 fnv1a(const char *p, qsizetype n) {
    quint64 h = 1469598103934665603ull;
    for (qsizetype i = 0; i < n; ++i) h = (h ^ quint8(p[i])) * 1099511628211ull;
    return h;
}

Stamp stampOf(const QByteArray &path) {
    Stamp s;
    s.path = path;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return s;
    s.dev = qint64(st.st_dev);
    s.ino = qint64(st.st_ino);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = qint64(st.st_size);
    return s;
}

void addAll(std::vector<QByteArray> &paths, FcStrList *list) {
    if (!list) return;
    while (FcChar8 *s = FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char *>(s));
    FcStrListDone(list);
}

// Everything fontconfig's answers were drawn from. Its user set-up is read
// where it would be even when it is not there yet: one made later must count.
std::vector<Stamp> currentStamps() {
    FcConfig *config = FcConfigGetCurrent();
    std::vector<QByteArray> paths;
    addAll(paths, FcConfigGetConfigFiles(config));
    // The folder of each: a file it includes only if there (local.conf) shows
    // up there when it is made.
    for (std::size_t i = 0, n = paths.size(); i < n; ++i)
        if (const qsizetype slash = paths[i].lastIndexOf('/'); slash > 0) paths.push_back(paths[i].left(slash));
    addAll(paths, FcConfigGetConfigDirs(config));
    addAll(paths, FcConfigGetFontDirs(config));
    const QByteArray home = qgetenv("HOME");
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    if (configHome.isEmpty() && !home.isEmpty()) configHome = home + "/.config";
    if (!configHome.isEmpty()) {
        paths.push_back(configHome + "/fontconfig/fonts.conf");
        paths.push_back(configHome + "/fontconfig/conf.d");
    }
    if (!home.isEmpty()) {
        paths.push_back(home + "/.fonts.conf");
        paths.push_back(home + "/.fonts.conf.d");
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<Stamp> stamps;
    stamps.reserve(paths.size());
    for (const QByteArray &p : paths) stamps.push_back(stampOf(p));
    return stamps;
}

// Fonts this process added itself (Qt's addApplicationFont): answers drawn
// with them are no other process's.
bool ownFonts() {
    const FcFontSet *own = FcConfigGetFonts(nullptr, FcSetApplication);
    return own && own->nfont > 0;
}

QDataStream &operator<<(QDataStream &out, const Listed &l) {
    return out << l.file << qint32(l.index) << qint32(l.weight) << qint32(l.slant) << qint32(l.width) << l.foundry;
}

QDataStream &operator>>(QDataStream &in, Listed &l) {
    qint32 index = 0, weight = 0, slant = 0, width = 0;
    in >> l.file >> index >> weight >> slant >> width >> l.foundry;
    l.index = index;
    l.weight = weight;
    l.slant = slant;
    l.width = width;
    return in;
}

bool readCount(QDataStream &in, quint32 &n) {
    in >> n;
    return in.status() == QDataStream::Ok && n <= kMaxItems;
}

} // namespace

std::vector<Listed> listFamily(const QString &family) {
    std::vector<Listed> out;
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
#ifdef FC_VARIABLE
    FcPatternAddBool(pattern, FC_VARIABLE, FcFalse);
#endif
    // Qt lists every font with the same filter and objects, and fontconfig's
    // list keeps the relative order of what it holds whatever the family
    // filter, so this list is Qt's, cut to the family.
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX,
                                       FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,
                                       FC_FAMILYLANG, FC_CAPABILITY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    if (!fonts) return out;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern *p = fonts->fonts[i];
        FcChar8 *file = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !registeredAs(p, family)) continue;
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        Listed l;
        l.file = reinterpret_cast<const char *>(file);
        int v = 0;
        if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch) l.index = v;
        if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch) l.weight = FcWeightToOpenType(v);
        if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch) l.slant = v;
        if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch) l.width = v;
        l.foundry = fcString(p, FC_FOUNDRY, 0).toUtf8();
        out.push_back(std::move(l));
    }
    FcFontSetDestroy(fonts);
    return out;
}

Answers::Answers(QString path) : path_(std::move(path)) {}

QString Answers::defaultPath() {
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (base.isEmpty() || !base.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (home.isEmpty()) return {};
        base = home + "/.cache";
    }
    // One file an environment: processes set up differently (tests, a second
    // user session) do not keep replacing each other's answers.
    const QByteArray key = environmentKey();
    return QFile::decodeName(base) + QStringLiteral("/printara/fontconfig-%1.answers")
                                         .arg(fnv1a(key.constData(), key.size()), 16, 16, QLatin1Char('0'));
}

void Answers::load() {
    loaded_ = true;
    if (path_.isEmpty()) return;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray all = f.read(16 << 20);
    if (all.size() < 8) return;
    quint64 sum = 0;
    std::memcpy(&sum, all.constData() + all.size() - 8, 8);
    if (sum != fnv1a(all.constData(), all.size() - 8)) return; // cut short or damaged: asked anew
    QDataStream in(all.left(all.size() - 8));
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, format = 0, n = 0;
    QByteArray key;
    in >> magic >> format >> key;
    if (magic != kMagic || format != kFormat || key != environmentKey()) return;
    if (!readCount(in, n)) return;
    std::vector<Stamp> stamps(n);
    for (Stamp &s : stamps) {
        in >> s.path >> s.dev >> s.ino >> s.mtimeNs >> s.size;
        if (in.status() != QDataStream::Ok || !(stampOf(s.path) == s)) return; // something changed: all asked anew
    }
    std::map<QString, std::vector<Listed>> files;
    std::map<QString, QString> standIns;
    if (!readCount(in, n)) return;
    for (quint32 i = 0; i < n; ++i) {
        QString family;
        quint32 count = 0;
        in >> family;
        if (!readCount(in, count)) return;
        std::vector<Listed> &list = files[family];
        list.resize(count);
        for (Listed &l : list) in >> l;
    }
    if (!readCount(in, n)) return;
    for (quint32 i = 0; i < n; ++i) {
        QString family, standIn;
        in >> family >> standIn;
        standIns[family] = standIn;
    }
    if (in.status() != QDataStream::Ok || !in.atEnd()) return;
    files_ = std::move(files);
    standIns_ = std::move(standIns);
    loadedStamps_ = std::move(stamps);
}

void Answers::aboutToAsk() {
    if (drawn_) return;
    // The state fontconfig's answers in this process are drawn from, taken
    // before its first: a change later in a long-lived process (fontconfig
    // does not read it again) must not be written as what they came from.
    drawn_ = currentStamps();
    // A change within the last moments may not have moved a time yet, or
    // may have come after fontconfig read; one since fontconfig read its set-up
    // (the host's Qt may have had it read long before) it would not see.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    keep_ = FcConfigUptoDate(nullptr) && (!loadedStamps_ || *loadedStamps_ == *drawn_) && !ownFonts();
    for (const Stamp &s : *drawn_)
        if (s.mtimeNs > nowNs - 2000000000ll) keep_ = false;
}

void Answers::save() {
    if (ownFonts()) keep_ = false; // added since: what was drawn after is theirs
    if (path_.isEmpty() || !drawn_ || !keep_) return;
    const std::vector<Stamp> &stamps = *drawn_;
    QByteArray all;
    {
        QDataStream out(&all, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kFormat << environmentKey() << quint32(stamps.size());
        for (const Stamp &s : stamps) out << s.path << s.dev << s.ino << s.mtimeNs << s.size;
        out << quint32(files_.size());
        for (const auto &[family, list] : files_) {
            out << family << quint32(list.size());
            for (const Listed &l : list) out << l;
        }
        out << quint32(standIns_.size());
        for (const auto &[family, standIn] : standIns_) out << family << standIn;
    }
    const quint64 sum = fnv1a(all.constData(), all.size());
    all.append(reinterpret_cast<const char *>(&sum), 8);
    // Written beside and renamed over: a reader sees the old file or the new.
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir)) return;
    QByteArray temp = QFile::encodeName(path_) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    qsizetype done = 0;
    while (done < all.size()) {
        const ssize_t w = ::write(fd, all.constData() + done, size_t(all.size() - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
    }
    const bool ok = ::close(fd) == 0 && done == all.size();
    if (!ok || ::rename(temp.constData(), QFile::encodeName(path_).constData()) != 0) ::unlink(temp.constData());
    prune(QFile::encodeName(dir));
}

void prune(const QByteArray &dir, std::size_t keep) {
    DIR *d = ::opendir(dir.constData());
    if (!d) return;
    // Every program and environment keeps a file of its own, and one run
    // with a temporary home makes one that is never read again.
    std::vector<std::pair<qint64, QByteArray>> kept;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith("fontconfig-") || !name.contains(".answers")) continue;
        const QByteArray path = dir + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!name.endsWith(".answers")) { // a writer's temporary file: left only by one that died
            if (st.st_mtim.tv_sec < now.tv_sec - 60) ::unlink(path.constData());
            continue;
        }
        kept.emplace_back(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
    }
    ::closedir(d);
    if (kept.size() <= keep) return;
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = keep; i < kept.size(); ++i) ::unlink(kept[i].second.constData());
}

const std::vector<Listed> &Answers::files(const QString &family) {
    std::lock_guard lock(m_);
    if (!loaded_) load();
    const QString key = family.toCaseFolded();
    auto it = files_.find(key);
    if (it != files_.end()) return it->second; // never erased: the reference stays valid
    ++asked_;
    aboutToAsk();
    it = files_.emplace(key, listFamily(family)).first;
    save();
    return it->second;
}

QString Answers::standIn(const QString &family) {
    std::lock_guard lock(m_);
    if (!loaded_) load();
    const QString key = family.toCaseFolded();
    if (auto it = standIns_.find(key); it != standIns_.end()) return it->second;
    ++asked_;
    aboutToAsk();
    const QString answer = askStandIn(family);
    standIns_.emplace(key, answer);
    save();
    return answer;
}

int Answers::asked() const {
    std::lock_guard lock(m_);
    return asked_;
}

Answers &answers() {
    static auto *a = new Answers(Answers::defaultPath()); // never destroyed: faces hold references into it
    return *a;
}

} // namespace pr::report::fontlist
