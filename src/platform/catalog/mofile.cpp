// Reader of GNU gettext MO files.
//
// Layout (all numbers 32-bit, in the byte order the magic number reveals):
//   0  magic 0x950412de      12 offset O of the original-string table
//   4  revision              16 offset T of the translation table
//   8  number of strings N   20 size and 24 offset of the hash table
// Each table holds N pairs (length, offset); a string's bytes are followed by
// a zero that the length does not count. Plural forms and contexts live inside
// a string, separated by zero and 0x04 bytes.
//
// The file comes from disk and may be anything, so every table and string is
// checked against the file's size before it is touched; a file that fails any
// check does not parse at all. The hash table is not needed: the originals are
// sorted here and searched by bisection.
#include "platform/catalog/catalog.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstring>

namespace pr::catalog {
namespace {

constexpr quint32 kMagic = 0x950412de;
constexpr quint32 kMagicSwapped = 0xde120495;
constexpr qsizetype kHeaderSize = 28;

quint32 readU32(const QByteArray &d, quint64 at, bool bigEndian)
{
    const auto *p = reinterpret_cast<const unsigned char *>(d.constData()) + at;
    if (bigEndian)
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// The bytes up to the first zero: the singular msgid of a key, or the first
// plural form of a translation.
QByteArray firstPart(const QByteArray &d, quint32 off, quint32 len)
{
    const char *p = d.constData() + off;
    return QByteArray(p, qsizetype(::strnlen(p, len)));
}

} // namespace

std::optional<MoFile> MoFile::parse(const QByteArray &data, QString *error)
{
    auto fail = [error](const char *why) -> std::optional<MoFile> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    const quint64 size = quint64(data.size());
    if (data.size() < kHeaderSize)
        return fail("file shorter than the MO header");

    bool big;
    const quint32 magic = readU32(data, 0, false);
    if (magic == kMagic)
        big = false;
    else if (magic == kMagicSwapped)
        big = true;
    else
        return fail("not an MO file (wrong magic number)");

    // Major revisions 0 and 1 share the layout read here; others are unknown.
    if ((readU32(data, 4, big) >> 16) > 1)
        return fail("unknown MO revision");

    const quint64 n = readU32(data, 8, big);
    const quint64 origTable = readU32(data, 12, big);
    const quint64 transTable = readU32(data, 16, big);
    if (origTable + n * 8 > size || transTable + n * 8 > size)
        return fail("string table outside the file");

    // A string is sound when it and its terminating zero lie inside the file.
    auto stringAt = [&](quint64 table, quint64 i, quint32 &off, quint32 &len) {
        len = readU32(data, table + i * 8, big);
        off = readU32(data, table + i * 8 + 4, big);
        const quint64 end = quint64(off) + len; // 64-bit: off + len must not wrap
        return end < size && data[qsizetype(end)] == '\0';
    };

    MoFile mo;
    mo.data_ = data;
    mo.entries_.reserve(n);
    for (quint64 i = 0; i < n; ++i) {
        quint32 kOff, kLen, tOff, tLen;
        if (!stringAt(origTable, i, kOff, kLen))
            return fail("original string outside the file or not terminated");
        if (!stringAt(transTable, i, tOff, tLen))
            return fail("translation outside the file or not terminated");
        mo.entries_.push_back({firstPart(data, kOff, kLen), tOff, tLen});
    }
    // Stable, so that of two equal keys the first in the file wins, as with
    // gettext's own bisection over a sorted table.
    std::stable_sort(mo.entries_.begin(), mo.entries_.end(),
                     [](const Entry &a, const Entry &b) { return a.key < b.key; });
    return mo;
}

std::optional<QString> MoFile::lookup(const QByteArray &key) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry &e, const QByteArray &k) { return e.key < k; });
    if (it == entries_.end() || it->key != key)
        return std::nullopt;
    const QByteArray text = firstPart(data_, it->off, it->len);
    if (text.isEmpty())
        return std::nullopt; // an empty translation means "not translated"
    return QString::fromUtf8(text);
}

QString MoFile::header() const
{
    return lookup(QByteArray("")).value_or(QString());
}

bool MoFile::declaresUtf8() const
{
    const QStringList lines = header().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive))
            continue;
        const qsizetype at = line.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        QString cs = line.mid(at + 8);
        const qsizetype end = cs.indexOf(QRegularExpression(QStringLiteral("[;\\s]")));
        if (end >= 0)
            cs.truncate(end);
        return cs.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
            || cs.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

int MoFile::count() const
{
    return int(entries_.size());
}

} // namespace pr::catalog
