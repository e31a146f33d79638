/*
 * Prints the signature information sheet for one stored file. The host's signature list is parsed
 * into rows of the memory table rxmd, while Q2 reads the file's comment, note and document data.
 * The heading texts are then set as parameters s1 to s6, and the project is opened and executed.
 * If the query cannot be opened, the user gets a message and nothing is printed.
 */
#include "reports/other/other.h"

#include <QLocale>

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/settings/settings.h"
#include "platform/ui/ui.h"
#include "reports/frame.h"
#include "reports/other/signaturelist.h"
#include "platform/common/text8.h"

namespace {

using pr::orv::parseSignatureList;
using pr::orv::SignatureList;

// For "C:\docs\a.pdf" the last backslash is at 7 and the colon at 1, so the result starts at 8:
// "a.pdf". With neither character both searches give -1, and the whole name is returned from
// position 0.
QString fileNamePart(const QString &fileName) {
    // The host is a Windows program: its paths end at a backslash or a drive colon.
    const qsizetype cut = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':'));
    return fileName.mid(cut + 1);
}

// Only organisation is upper-cased before the comparison, so the translated short name must itself
// be in capitals to match. Without a match the host's text is printed unchanged.
QString headingName(const QString &organisation) {
    const pr::settings::Settings &s = pr::settings::current();
    return QLocale::system().toUpper(organisation) == pr::_(s.orgShortName) ? pr::_(s.orgFullName) : organisation;
}

// Drops whatever stands before the first marker and limits the rest to 999. A comment without the
// marker is returned whole, with no limit applied.
QString addedText(const QString &comment) {
    const qsizetype at = comment.indexOf(pr::_("Добавен на") + u' ');
    return at < 0 ? comment : pr::eightBitLeft(comment.mid(at), 999);
}

QString fileCaption(const QString &note) {
    QString s = pr::_("Име на файл: ");
    if (!note.isEmpty())
        s += QStringLiteral("; ") + note;
    return s;
}

// With "C:\a.pdf", 12, 3 and 1 the line reads "a.pdf : 12 - 3 - 1 ".
QString countersLine(const QString &fileName, int32_t fileId, int32_t fileNum, int32_t orgNum) {
    return QStringLiteral("%1 : %2 - %3 - %4 ").arg(fileNamePart(fileName)).arg(fileId).arg(fileNum).arg(orgNum);
}

// The table is emptied first so that rows of an earlier call do not print again. Values are found
// by key, not by position, so the four lines of a signature may come in any order, and a missing
// one gives an empty field.
void fillSignatureRows(pr::db::MemoryTable &rxmd, const QString &signatureList) {
    const SignatureList list = parseSignatureList(signatureList);
    rxmd.emptyTable();
    // Numbering starts at 1 to match the keys: nine lines give 9 / 4 = 2 rows, read from L1 to S1
    // and L2 to S2.
    for (int i = 1; i <= list.signatureCount(); ++i) {
        const QString n = QString::number(i);
        rxmd.append();
        rxmd.setField(QStringLiteral("num"), i);
        rxmd.setField(QStringLiteral("slevel"), list.value(u'L' + n));
        rxmd.setField(QStringLiteral("sPerson"), list.value(u'N' + n));
        rxmd.setField(QStringLiteral("sdate"), list.value(u'D' + n));
        rxmd.setField(QStringLiteral("sState"), list.value(u'S' + n));
        rxmd.post();
    }
}

} // namespace

void PrintOrvInfo(int32_t fileId, int32_t fileNum, int32_t orgNum, const QString &fileName,
                  const QString &signatureList, const QString &orgShortName, const QString &version) {
    ReportKind = 1;
    TDM_i &dm = pr::reports::dataModule();

    fillSignatureRows(dm.rxmd, signatureList);

    // Built from the three integers only: no host text reaches the SQL.
    dm.Q2.close();
    dm.Q2.clearSql();
    dm.Q2.setSql(QStringLiteral("Select ftps_coment,ftps_Unote,doc_txttype,doc_idtxt,doc_dtzav,doc_about from "
                                "ftp_storage inner join documents on doc_id = ftps_id ") +
                 QStringLiteral(" where ftps_id =%1 AND FTPS_num=%2 and ftps_org_num =%3 AND ftps_ver = 0 ")
                     .arg(fileId)
                     .arg(fileNum)
                     .arg(orgNum));
    // Only a failure to open is turned into a message and a normal return; errors from the later
    // steps pass on to the caller.
    try {
        dm.Q2.open();
    } catch (const std::exception &) {
        const QString message = pr::_("Липсва информация") + QStringLiteral(" !");
        pr::noteForHost(message);
        pr::ui::showMessage(QStringLiteral("Printara"), message, pr::ui::Icon::Warning);
        return;
    }

    auto text = [&dm](const char *column) { return dm.Q2.fieldByName(QString::fromLatin1(column)).displayText(); };
    pr::report::ReportProject &rep = dm.rav_OrvRep;
    rep.setParam("s3", headingName(orgShortName));
    rep.setParam("s2", addedText(text("ftps_coment")));
    rep.setParam("s1", fileNamePart(fileName));
    rep.setParam("s4", fileCaption(text("ftps_UNote")));
    rep.setParam("s5", QStringLiteral("Velmor Office ") + version + QStringLiteral(" + Velmor Vardix"));
    rep.setParam("s6", countersLine(fileName, fileId, fileNum, orgNum));

    // Closed again however the run ends: an open project would skip the
    // caption translator on the next call.
    struct Closer {
        pr::report::ReportProject &p;
        ~Closer() { p.close(); }
    } closer{rep};
    // The closer already exists here, so the project is closed even when open itself throws.
    rep.open();
    if (!ReportLogoPath.isEmpty())
        rep.setParam("pMyReportImage", ReportLogoPath);
    rep.execute();
}
