#pragma once
// Catalogue fixtures: MO files written byte by byte (so that damaged and
// big-endian files can be made exactly), or compiled from PO text by msgfmt,
// in a temporary catalogue folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/catalog/catalog.h"

// Readable failures: QString as its UTF-8 text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace fixture {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

inline QByteArray utf8Header(const char *charset = "UTF-8")
{
    return QByteArray("Content-Type: text/plain; charset=") + charset + "\nLanguage: xx\n";
}

inline void putU32(QByteArray &d, qsizetype at, quint32 v, bool big)
{
    uchar *p = reinterpret_cast<uchar *>(d.data()) + at;
    if (big)
        qToBigEndian(v, p);
    else
        qToLittleEndian(v, p);
}

inline quint32 getU32(const QByteArray &d, qsizetype at)
{
    return qFromLittleEndian<quint32>(d.constData() + at);
}

// A well-formed MO file; the header entry (empty key) is added unless given.
// Layout: header, original table at 28, translation table, then the strings
// (keys first), no hash table.
inline QByteArray buildMo(Entries entries, bool bigEndian = false, const QByteArray &header = utf8Header())
{
    if (std::none_of(entries.begin(), entries.end(), [](auto &e) { return e.first.isEmpty(); }))
        entries.emplace_back(QByteArray(""), header);
    std::sort(entries.begin(), entries.end());
    const quint32 n = quint32(entries.size());
    const quint32 orig = 28, trans = orig + 8 * n;
    QByteArray d(trans + 8 * n, '\0');
    putU32(d, 0, 0x950412de, bigEndian);
    putU32(d, 4, 0, bigEndian);
    putU32(d, 8, n, bigEndian);
    putU32(d, 12, orig, bigEndian);
    putU32(d, 16, trans, bigEndian);
    auto addString = [&](quint32 table, quint32 i, const QByteArray &s) {
        putU32(d, table + 8 * i, quint32(s.size()), bigEndian);
        putU32(d, table + 8 * i + 4, quint32(d.size()), bigEndian);
        d.append(s);
        d.append('\0');
    };
    for (quint32 i = 0; i < n; ++i)
        addString(orig, i, entries[i].first);
    for (quint32 i = 0; i < n; ++i)
        addString(trans, i, entries[i].second);
    return d;
}

inline QString moPath(const QString &dir, const QString &code, const QString &domain)
{
    return dir + "/" + code + "/LC_MESSAGES/" + domain + ".mo";
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Compiles PO text with the real msgfmt; extraArgs e.g. {"--endianness=big"}.
inline QByteArray msgfmt(const QByteArray &po, const QStringList &extraArgs = {})
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("in.po"), po);
    QProcess p;
    p.start(QStringLiteral(PR_MSGFMT), extraArgs + QStringList{"-o", tmp.filePath("out.mo"), tmp.filePath("in.po")});
    if (!p.waitForFinished() || p.exitCode() != 0)
        qFatal("msgfmt failed: %s", p.readAllStandardError().constData());
    QFile f(tmp.filePath("out.mo"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline const char *kPoHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n";

// Messages shown by the catalogue platform, collected instead of shown.
struct Messages {
    std::vector<std::pair<QString, QString>> shown;
    Messages()
    {
        pr::catalog::setMessageHandler([this](const QString &t, const QString &x) { shown.emplace_back(t, x); });
    }
    ~Messages() { pr::catalog::setMessageHandler(nullptr); }
    int count(const QString &title) const
    {
        return int(std::count_if(shown.begin(), shown.end(), [&](auto &m) { return m.first == title; }));
    }
};

} // namespace fixture
