// The shipped English catalogue translates every message id the code uses.
// The ids are collected from the sources by xgettext, as a translator would.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <map>

namespace {

// msgctxt + "\x04" + msgid -> msgstr (first form), from PO text.
std::map<QByteArray, QByteArray> parsePo(const QByteArray &text)
{
    // Entries are collected line by line. `current` points at the string that a following
    // continuation line extends, and is null while such lines are to be dropped.
    std::map<QByteArray, QByteArray> out;
    QByteArray ctx, id, str, *current = nullptr;
    bool hasId = false;
    // Ends the entry read so far and clears the state for the next. Without a msgid nothing is
    // stored, so the call before the very first entry does no harm.
    auto flush = [&] {
        if (hasId)
            out[ctx.isEmpty() ? id : ctx + '\x04' + id] = str;
        ctx.clear(), id.clear(), str.clear();
        hasId = false;
        current = nullptr;
    };
    // Returns the text between the quotes with its escapes resolved, or an empty text when the
    // quotes are missing. A backslash before any character other than n, t or r yields that
    // character itself, which covers \" and \\.
    auto unquote = [](QByteArray s) {
        s = s.trimmed();
        if (s.size() < 2 || !s.startsWith('"') || !s.endsWith('"'))
            return QByteArray();
        s = s.mid(1, s.size() - 2);
        QByteArray r;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                r += s[i];
                continue;
            }
            const char c = s[++i];
            r += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        return r;
    };
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#"))
            continue;
        if (line.startsWith("msgctxt ")) {
            flush();
            ctx = unquote(line.mid(8));
            current = &ctx;
        } else if (line.startsWith("msgid ")) {
            // A msgid normally starts a new entry, but right after a msgctxt it belongs to the
            // same one. Flushing there would erase the context before it could become part of the
            // key.
            if (hasId || current != &ctx)
                flush();
            id = unquote(line.mid(6));
            hasId = true;
            current = &id;
        } else if (line.startsWith("msgid_plural ")) {
            // The plural form is not part of the key, so its continuation lines must not be added
            // to the id.
            current = nullptr;
        } else if (line.startsWith("msgstr ") || line.startsWith("msgstr[0] ")) {
            // Cutting after the first blank suits both "msgstr " and "msgstr[0] ". This branch has
            // to come before the general "msgstr[" one, which drops the further plural forms.
            str = unquote(line.mid(line.indexOf(' ') + 1));
            current = &str;
        } else if (line.startsWith("msgstr[")) {
            current = nullptr;
        } else if (line.startsWith('"') && current) {
            *current += unquote(line);
        }
    }
    // The last entry has no successor to flush it.
    flush();
    return out;
}

} // namespace

TEST(EnglishCatalogue, PoReaderUnderstandsContinuationsAndEscapes)
{
    const auto po = parsePo("msgid \"\"\nmsgstr \"h\"\n\n# note\nmsgid \"a\"\n\"b \\\"q\\\"\"\nmsgstr \"x\"\n\"y\"\n\n"
                            "msgctxt \"c\"\nmsgid \"a\"\nmsgstr \"\"\n");
    EXPECT_EQ(po.at(""), QByteArray("h"));
    EXPECT_EQ(po.at("ab \"q\""), QByteArray("xy"));
    // The literal is split because a hex escape takes every hex digit that follows: "\x04a" would
    // be one character. The entry exists with an empty text, which is how an untranslated id
    // looks.
    EXPECT_EQ(po.at("c\x04" "a"), QByteArray());
}

namespace {

QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(PR_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator promises no order; sorting makes the reports and the input of
    // xgettext repeatable.
    files.sort();
    return files;
}

} // namespace

// xgettext reads only a literal written straight into the call; an id wrapped
// in a string macro or constructor would escape the check below unseen.
static bool hidesMessageId(const QString &line)
{
    // The lookbehind keeps names that merely end in an underscore, such as name_(, from matching.
    // The closing quote in the pattern limits it to literals, so a wrapped variable passes.
    static const QRegularExpression re(QStringLiteral(
        R"((?<!\w)_\s*\(\s*(QStringLiteral|QString(::fromUtf8|::fromLatin1)?|QLatin1String|QByteArray)\s*\(\s*(u8|u|L)?")"));
    return re.match(line).hasMatch();
}

TEST(EnglishCatalogue, EveryMessageIdIsVisibleToXgettext)
{
    // The pattern is tried on samples first; otherwise one that never matches would make the scan
    // of the sources pass.
    EXPECT_TRUE(hidesMessageId(R"(x = _(QStringLiteral("Дата")) + ":";)"));
    EXPECT_TRUE(hidesMessageId(R"(pr::_( QString::fromUtf8("Дата")))"));
    EXPECT_FALSE(hidesMessageId(R"(x = _("Дата") + QStringLiteral(":");)"));
    EXPECT_FALSE(hidesMessageId(R"(rvs.titleSetup = _(rvs.titleSetup);)"));
    EXPECT_FALSE(hidesMessageId(R"(name_(QStringLiteral("x"));)"));

    QStringList found;
    for (const QString &path : sourceFiles()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (hidesMessageId(QString::fromUtf8(lines[i])))
                found << QStringLiteral("%1:%2").arg(path.mid(sizeof(PR_SOURCE_DIR))).arg(i + 1);
    }
    EXPECT_TRUE(found.isEmpty()) << "write the id as a plain literal: " << found.join(", ").toStdString();
}

TEST(EnglishCatalogue, HasEveryMessageIdOfTheCode)
{
    const QStringList files = sourceFiles();
    ASSERT_FALSE(files.isEmpty());

    QProcess xgettext;
    // "-o -" sends the result to standard output, where parsePo can read it. Used and shipped ids
    // then go through the same parser, and their keys compare byte for byte, context included.
    xgettext.start(QStringLiteral(PR_XGETTEXT),
                   QStringList{"--keyword=_", "--from-code=UTF-8", "--language=C++", "-o", "-"} + files);
    ASSERT_TRUE(xgettext.waitForFinished(60000));
    ASSERT_EQ(xgettext.exitCode(), 0) << xgettext.readAllStandardError().constData();
    const auto used = parsePo(xgettext.readAllStandardOutput());
    // Without a lower limit, a run that finds hardly any ids would pass, as there would be next to
    // nothing to miss.
    ASSERT_GT(used.size(), 60u); // the caption table and title lists at least

    QFile po(QStringLiteral(PR_SOURCE_DIR "/locale/en.po"));
    ASSERT_TRUE(po.open(QIODevice::ReadOnly));
    const auto shipped = parsePo(po.readAll());

    QStringList missing;
    for (const auto &[id, unused] : used) {
        if (id.isEmpty())
            continue; // the header
        auto found = shipped.find(id);
        // An empty translation counts as missing, since that is how a PO file marks an
        // untranslated id. Only this direction is checked: entries in en.po that the code no
        // longer uses don't fail the test.
        if (found == shipped.end() || found->second.isEmpty())
            missing << QString::fromUtf8(id);
    }
    EXPECT_TRUE(missing.isEmpty()) << "en.po lacks: " << missing.join(" | ").toStdString();
}
