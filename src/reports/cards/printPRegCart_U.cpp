/*
 * Prints one kind of document card for the documents in docIdList. The function only describes the
 * run: a memory table, a report project, a selection, a callback that turns the current row of q1
 * into named texts, and a callback that sets the project's "ver" parameter. runCard then receives
 * that description with the id list. Both callbacks capture by reference, so they must not be kept
 * after this function returns.
 */
#include "reports/cards/cards.h"

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "reports/cards/cardrun.h"
#include "reports/frame.h"

using namespace pr::cards;
using pr::_;

void printPRegCart_U(const QString &docIdList, const QString &version, const QString &organisation) {
    // Set before runCard, because the kind decides how dates display and which captions are used.
    ReportKind = 5;
    TDM_i &dm = pr::reports::dataModule();
    CardRun card{dm.rxmd3, dm.rav_pregcartU, Selection::WithFee,
                 [&](pr::db::SqlQuery &q1, CardLookups &lookups) {
                     const int64_t id = q1.fieldByName(QStringLiteral("Doc_ID")).asInteger();
                     const QString fee = feeText(q1.fieldByName(QStringLiteral("doc_price")).asFloat());
                     // labelledLine would leave the caption standing alone when doc_str1 is empty,
                     // so the comment takes its own helper here.
                     const QString comment = optionalCommentLine(columnText(q1, "doc_str1"));
                     const QString corrId = labelledLine(_("Kор. рег.инд."), columnText(q1, "Doc_EXTID"));
                     const QString sender =
                         directionBlock(q1.fieldByName(QStringLiteral("Doc_How")).asInteger(),
                                        lookups.correspondentList(id), organisation);
                     return CardRow{
                         {"price_qrl", fee},
                         {"corrid_qrl", corrId},
                         {"sender_qrl", sender},
                         {"type_qrl", labelledLine(_("Тип документ"), columnText(q1, "doc_txttype"))},
                         {"comment_qrl", comment},
                         {"about_qrl", labelledLine(_("Относно"), columnText(q1, "Doc_About"))},
                         {"idtxt_qrl", registrationLine(columnText(q1, "Doc_IDTXT"),
                                                        q1.fieldByName(QStringLiteral("DOC_DTzav")).asDateTime(),
                                                        DatePhrase::WithBlank)},
                         {"doc_fnum", columnText(q1, "doc_fnum")},
                         // The column's own text: the regional short date.
                         {"doc_dtend", columnText(q1, "doc_dtend")},
                         {"priel", columnText(q1, "Priel")},
                         {"class", columnText(q1, "class")},
                     };
                 },
                 [&] { dm.rav_pregcartU.setParam(QStringLiteral("ver"), version); }};
    // The version travels twice: as an argument here and through the callback that sets "ver".
    runCard(dm, docIdList, version, card);
}
