#pragma once
// Errors inside the library are exceptions carrying a message; the exported
// boundary turns them into what the host sees. Nothing else catches them.
#include <QString>
#include <exception>
#include <string>

namespace pr {

// A text a message quotes: at most its first 200 characters, then "…", so a
// message about a huge argument stays readable.
inline QString quoteForMessage(const QString &text) {
    constexpr qsizetype kMax = 200;
    return text.size() <= kMax ? text : text.left(kMax) + QChar(0x2026);
}

class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// A failure of the database layer: SQL that does not run, a missing column.
class DbError : public Error {
public:
    using Error::Error;
};

// A failure of the report engine: unreadable template, unknown connection.
class EngineError : public Error {
public:
    using Error::Error;
};

// A call refused where it would print nothing anyway (an argument or setting
// the library does not know): the host learns of it through PrintaraLastError
// only, without a message box.
class QuietError : public Error {
public:
    using Error::Error;
};

} // namespace pr
