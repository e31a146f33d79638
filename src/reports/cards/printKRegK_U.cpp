/*
 * Fills and prints one card layout: for each document a lambda turns the current Q1 row and the
 * shared lookups into named text fields, and runCard stores them as a table row before running the
 * project. The lambda holds the caller's texts by reference, which works because runCard calls it
 * only before returning.
 */
#include "reports/cards/cards.h"

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "reports/cards/cardrun.h"
#include "reports/frame.h"

using namespace pr::cards;
using pr::_;

void printKRegK_U(const QString &docIdList, const QString &addresseesCaption, const QString &lastResolutionWord,
                  const QString &version) {
    // Set before the id list is parsed, so it changes even when the list is then refused.
    ReportKind = 4;
    TDM_i &dm = pr::reports::dataModule();
    CardRun card{dm.rxmd2, dm.rav_kregkU, Selection::Plain,
                 [&](pr::db::SqlQuery &q1, CardLookups &lookups) {
                     const int64_t id = q1.fieldByName(QStringLiteral("Doc_ID")).asInteger();
                     QString correspondents = lookups.correspondentList(id);
                     // "A - X;B - Y;" becomes "A - X;B - Y"; a document with no correspondents
                     // gives an empty text, which chop leaves empty.
                     correspondents.chop(1); // this card ends the list without ";"
                     const QString addressees = lookups.addresseeList(id);
                     const LinkedDocuments linked = lookups.linkedDocuments(id);
                     // Reuses the resolutions addresseeList has already read, so no further query
                     // runs. A document without any still gets the caption, with nothing after it.
                     const QString last = lastResolutionLine(lookups.lastResolution(id), lastResolutionWord);
                     // The "/" stays even when the date is missing.
                     const QString index = columnText(q1, "Doc_IDTXT") + u'/' +
                                           dateText(q1.fieldByName(QStringLiteral("DOC_DTzav")).asDateTime());
                     return CardRow{
                         {"cor_qrl", correspondents},
                         {"docidtxt_qrl", index},
                         {"res_qrl", addresseesCaption + QStringLiteral(" : ") + addressees},
                         {"outddate_qrl", linked.dates},
                         {"outaddr_qrl", linked.addressees},
                         {"outdnom_qrl", linked.numbers},
                         {"lastres_qrl", last},
                         {"about_qrl", labelledLine(_("Относно"), columnText(q1, "Doc_About"))},
                         {"doc_txttype", columnText(q1, "doc_txttype")},
                         {"exec", columnText(q1, "exec")},
                         {"doc_extid", columnText(q1, "Doc_EXTID")},
                         {"class", columnText(q1, "class")},
                         {"doc_str1", columnText(q1, "doc_str1")},
                         {"doc_id", QString::number(id)},
                     };
                 },
                 nullptr};
    runCard(dm, docIdList, version, card);
}
