#pragma once
// What fontconfig answers about the families the reports print in, kept on
// disk between processes.
//
// fontconfig reads its whole set-up (some fifty XML files) and the caches of
// every font folder on its first use: about 5 ms, a third of a fresh
// process's first sheet, for two or three families of which the answer only
// changes when fonts or the set-up do. So the answers are kept in the user's
// cache folder with the state of everything they were drawn from: each
// configuration file and folder fontconfig read (and the user's own, where
// they would be), the folders those files lie in, each font folder,
// fontconfig's version, the environment it reads and the program's name (its
// set-up may answer programs differently). A later process takes an answer
// from the file only while every one of those is as it was; fontconfig itself
// judges its own caches by the same folder times. The state is taken when
// this process first asks fontconfig. A change
// just before (within the times' reach), or one since fontconfig read its
// set-up, keeps the answers from being written at all.
#include <QByteArray>
#include <QString>
#include <mutex>
#include <map>
#include <optional>
#include <vector>

namespace pr::report::fontlist {

// One installed file as fontconfig lists it, with what Qt's font database
// keys it by.
struct Listed {
    QByteArray file;
    int index = 0;
    int weight = 400; // OpenType scale, as Qt holds it
    int slant = 0, width = 100; // fontconfig's FC_SLANT_ROMAN, FC_WIDTH_NORMAL
    QByteArray foundry;
    bool operator==(const Listed &) const = default;
};

// The state of one path as a later process will find it again: a file or
// folder replaced, changed or added to (a folder's time moves when a file in
// it comes or goes), or one that appears where there was none.
struct Stamp {
    QByteArray path;
    qint64 dev = 0, ino = 0, mtimeNs = -1, size = 0; // mtimeNs -1: not there
    bool operator==(const Stamp &) const = default;
};

class Answers {
public:
    // `path` is the file the answers are kept in; "" keeps them in memory.
    explicit Answers(QString path);
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;

    // The installed, scalable files of `family`, in the order Qt's font
    // database registers them. The reference stays valid.
    const std::vector<Listed> &files(const QString &family);
    // The family fontconfig would stand in for `family` ("" for none).
    QString standIn(const QString &family);

    // How many answers fontconfig had to give (tests: the file served).
    int asked() const;

    // The file for this user and environment: $XDG_CACHE_HOME/printara/...
    // ("" without a home).
    static QString defaultPath();

private:
    void load();
    void save();
    // Before fontconfig is asked anything by this object.
    void aboutToAsk();

    mutable std::mutex m_;
    QString path_;
    bool loaded_ = false;
    int asked_ = 0;
    std::map<QString, std::vector<Listed>> files_;
    std::map<QString, QString> standIns_;
    // What the file's answers were drawn from; what this process's are, and
    // whether they may be kept.
    std::optional<std::vector<Stamp>> loadedStamps_, drawn_;
    bool keep_ = false;
};

// Removes from `dir` all but the `keep` newest answer files
// ("fontconfig-*.answers"), and temporary ones left by writers that died.
// Called after every write.
void prune(const QByteArray &dir, std::size_t keep = 16);

// The process's answers, kept in defaultPath().
Answers &answers();

// What fontconfig itself answers, asked now (tests compare with the kept ones).
std::vector<Listed> listFamily(const QString &family);

} // namespace pr::report::fontlist
