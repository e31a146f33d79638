#pragma once
// What fontconfig says about the families the reports print in, asked in this
// process: the file Qt's font database would hand out for a family and style,
// and the family fontconfig would stand in for one not installed.
//
// The file is found without filling Qt's font database: on its first use it
// lists and matches every installed font, which made a fresh process's first
// sheet 1.4 ms slower (sheet_bench: 5.6 -> 7.0 ms). The face is then read
// from that file as it is (see faceFor()), not put together from Qt's tables.
#include <QByteArray>
#include <QString>
#include <optional>

namespace pr::report::fontlist {

// One face of an installed file.
struct File {
    QByteArray path;
    int index = 0; // the face's index in a collection
};

// The file Qt's font database would hand out for `family` in `weight`
// (OpenType scale, as QFont holds it) and style. Qt keeps the last file
// registered for a family, weight, slant and width; an italic stands in for
// itself, else an oblique. Anything less clear-cut (a weight the family does
// not have, members differing in width or foundry) is left to Qt: nullopt.
std::optional<File> qtFile(const QString &family, int weight, bool italic);

// Whether fontconfig holds scalable faces Qt registers under `family`.
bool installed(const QString &family);

// The family fontconfig would stand in for `family` ("" for none), as Qt's
// fallback asks it.
QString standIn(const QString &family);

} // namespace pr::report::fontlist
