#pragma once
// The run every card follows: an empty card table, the document selection in
// Q1, one table row per document, then the card's project.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "reports/cards/cardtexts.h"

class TDM_i;
namespace pr::db {
class MemoryTable;
class SqlQuery;
} // namespace pr::db
namespace pr::report {
class ReportProject;
}

namespace pr::cards {

using CardRow = std::vector<std::pair<const char *, QString>>; // field of the card table, text

struct CardRun {
    pr::db::MemoryTable &table;
    pr::report::ReportProject &project;
    Selection selection;
    // Composes the fields of the current Q1 row (lookups run on Q2).
    std::function<CardRow(pr::db::SqlQuery &q1, CardLookups &lookups)> row;
    // Parameters set after the rows, before the project runs.
    std::function<void()> afterRows;
};

// Parses the id list first: a list that is refused touches nothing. Then the
// card table is emptied, so a run prints exactly the documents it was given.
void runCard(TDM_i &dm, const QString &docIdList, const QString &version, const CardRun &card);

// Text of a column of the current row; a null value is the empty text.
QString columnText(const pr::db::SqlQuery &q, const char *name);

} // namespace pr::cards
