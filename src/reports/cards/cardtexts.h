#pragma once
// The texts the three registration cards share: the document selection, the
// lookups they run on the second query, and the lines composed from them.
// Every Bulgarian caption is translated at the moment a text is composed.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pr::db {
class SqlQuery;
}

namespace pr::cards {

// Line break inside a card field: a single carriage return.
inline constexpr char16_t CR = u'\r';

enum class Selection {
    Plain,   // registration card, registration-control card
    WithFee, // card with fee and deadline: invoice, due date, fee, who received it
};
// The document query over parsed ids: integers written in decimal, nothing else
// of the host's text reaches the SQL. No ordering is asked for.
QString documentSelection(const std::vector<int32_t> &ids, Selection selection);

// Runs sql on q (clear, close, set, open), the way every card lookup does.
void lookup(pr::db::SqlQuery &q, const QString &sql);

struct LinkedDocuments {
    QString dates, addressees, numbers; // one line per linked document, the same order in all three
};

// The lookups of one card run, each kind read once for all the run's
// documents on q when a card first asks for it: a query a kind instead of a
// query a kind and document (round trips to a server cost more than the rows).
class CardLookups {
public:
    CardLookups(pr::db::SqlQuery &q, const std::vector<int32_t> &ids);
    // "name - city;" for the main and every further correspondent, each once.
    QString correspondentList(int64_t docId);
    // Addressees of every resolution in number order, each followed by ";".
    QString addresseeList(int64_t docId);
    // The text of the resolution with the highest number; empty when none.
    QString lastResolution(int64_t docId);
    // The documents registered later with a reference to this one, in id order.
    LinkedDocuments linkedDocuments(int64_t docId);

private:
    struct Resolutions {
        QString addressees, last;
        qint64 lastNumber = 0;
        bool numbered = false;
    };
    void fetch(const QString &sql); // sql with "%1" where the id list goes
    const Resolutions &resolutions(int64_t docId);
    pr::db::SqlQuery &q_;
    QString ids_;
    std::optional<QHash<qint64, QString>> correspondents_;
    std::optional<QHash<qint64, Resolutions>> resolutions_;
    std::optional<QHash<qint64, LinkedDocuments>> linked_;
};

// "name - city;" for the main and every further correspondent, each once.
QString correspondentList(pr::db::SqlQuery &q, int64_t docId);
// Sender and recipient lines: the correspondents on the side Doc_How gives
// them (0: they sent it), the organisation on the other.
QString directionBlock(int64_t docHow, const QString &correspondents, const QString &organisation);

enum class DatePhrase {
    WithBlank,     // "от " with its blank inside the message (card with fee)
    BlankAppended, // "от", then a blank (registration card)
};
// Registration index, CR, the date phrase and the registration date.
QString registrationLine(const QString &indexText, const QDateTime &registered, DatePhrase phrase);

// A translated caption, " : ", the value; nothing trimmed.
QString labelledLine(const QString &caption, const QString &value);

// "dd.mm.yyyy"; a missing date is the empty text.
QString dateText(const QDateTime &dt);
// "dd-mm-yyyy " and the translated year mark, taken literally; a missing date
// is the empty text.
QString linkedDateText(const QDateTime &dt);
// The version line: "Велмор Офис Ver" translated, a blank, the version, "/".
QString versionLine(const QString &version);

// Registration-control card.
// Addressees of every resolution in number order, each followed by ";".
QString addresseeList(pr::db::SqlQuery &q, int64_t docId);
// One line of a document registered later with a reference to this one:
// "От"/"До", the name in 30 characters (cut or padded), " -", the city padded
// to 20 (never cut), counted in characters of the 8-bit text.
QString addresseeLine(int64_t docHow, const QString &name, const QString &city);
LinkedDocuments linkedDocuments(pr::db::SqlQuery &q, int64_t docId);
// "Последна", a blank, the host's word, ": " and the text of the last resolution.
QString lastResolutionLine(const QString &lastResolution, const QString &lastResolutionWord);
QString lastResolutionLine(pr::db::SqlQuery &q, int64_t docId, const QString &lastResolutionWord);

// Card with fee and deadline.
// The translated fee text with two decimals and the regional separator when
// the fee is more than 0.01; otherwise empty.
QString feeText(double fee);
// The labelled comment line, or empty when the comment is blank (blanks and
// control characters only).
QString optionalCommentLine(const QString &comment);

} // namespace pr::cards
