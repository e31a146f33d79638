#pragma once
// The columns each host text must give: one table that the reports check a
// host's query against when it opens, and from which the reference's list of
// columns is written (host_columns_doc), so the two cannot drift apart.
#include <QString>
#include <span>

namespace pr::db {
class DataSet;
}

namespace pr::reports {

// When a column is needed: always, or only for a choice of the call.
enum class Needed { Always, WithComment, WithCharts };

struct HostColumn {
    const char *name; // matched without regard to case
    const char *type; // what it is read as: text, integer, date, date and time, long text
    const char *purpose;
    Needed needed = Needed::Always;
};

struct HostText {
    const char *exportName;
    const char *argument; // as the header names it
    std::span<const HostColumn> columns;
    Needed needed = Needed::Always; // of all its columns
};

// Throws a DbError naming the first column of the table that the opened query
// `q` lacks. `withComment` and `withCharts` are the call's choices.
void requireColumns(const pr::db::DataSet &q, const char *exportName, const char *argument, bool withComment = false,
                    bool withCharts = true);

// The reference's list, in Doxygen Markdown.
QString hostColumnsMarkdown();

} // namespace pr::reports
