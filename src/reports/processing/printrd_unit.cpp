#include "reports/processing/printrd_unit.h"

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/report/template.h"
#include "reports/frame.h"

namespace {

// The texts that stand for a date not yet reached are written as standard SQL
// string literals, so any database reads them as texts.
const char kDocumentsSelect[] =
    "select D.doc_id,D.doc_idtxt,D.doc_txttype,D.Doc_About,adt2str(D.doc_dtzav) as doc_dtzav,"
    "case when D.doc_dtclose is null then ' обработва се ' else adt2str(doc_dtclose) end as doc_dtclose,"
    "fromc.cor_name fromcor,D.doc_from,D.Doc_How,adt2str(Doc_dtEnd) as doc_dtend,"
    "RNZav.res_txt ResZav,RNEnd.Res_TXT ResEnd "
    "from documents D "
    "inner join coresp fromc on D.doc_from = fromc.cor_id "
    "left join resolutors_nom RNZav on RNZav.res_id = d.doc_req "
    "left join resolutors_nom RNend on RNEnd.res_id = d.doc_EndUser "
    "WHERE ";

const char kResolutions[] =
    "select R.res_id,R.res_num,R.res_pers,R.res_txt resols_txt,R.res_request,R.res_txt_req,R.true_pers,"
    "adt2str(R.data_req) as Data_req,"
    "case when R.data_ans is null then ' обработва се ' else adt2str(R.data_ans) end as data_ans,"
    "R.Res_Accepted,adt2str(R.Res_EndDate) as Res_EndDate,R.Res_ResName name1,DS1.Dest_txt dest,"
    "RN2.Res_txt name2,RN3.Res_txt name3 "
    "from resols R "
    "left join destination_nom DS1 on DS1.dest_id=R.res_ResGroup "
    "left join Resolutors_nom RN2 on R.Res_request=RN2.Res_ID "
    "left join Resolutors_nom RN3 on R.true_pers=RN3.Res_ID "
    "where (r.res_id =:doc_id)AND(R.Res_step >=0) Order by R.res_num";

// The id filter, from the integers alone.
QString idFilter(int32_t firstDocId, int32_t docId, bool withFollowUps) {
    if (!withFollowUps)
        return QStringLiteral("(D.Doc_id = %1) ").arg(docId);
    const int32_t n = firstDocId != 0 ? firstDocId : docId;
    return QStringLiteral("(D.Doc_id = %1)OR(D.Doc_OLD_Our =%1) ").arg(n);
}

// A data view of the opened project takes the live columns of its connection;
// a view that is not there is skipped, a component of its name that is not a
// data view stops the call.
void refreshView(pr::report::ReportProject &project, const QString &view) {
    if (pr::report::DataView *v = project.findDataView(view)) {
        v->refreshFields();
        return;
    }
    if (project.hasComponent(view))
        throw pr::EngineError(QStringLiteral("Report project \"%1\": \"%2\" is not a data view").arg(project.name(), view));
}

} // namespace

void printrd_unit(const QString &version, const QString &title, int32_t firstDocId, int32_t docId,
                  uint32_t withFollowUps) {
    ReportKind = 9;
    TDM_i &dm = pr::reports::dataModule();

    // Q2 follows Q1 row by row for the length of this call.
    dm.Q2.setDataSource(&dm.DataSource1);
    dm.Q1.afterScroll = [&dm](pr::db::DataSet &ds) { dm.ActiveQ2(ds); };
    auto unlink = [&dm] {
        dm.Q2.setDataSource(nullptr);
        dm.Q1.afterScroll = nullptr;
    };
    try {
        dm.Q1.close();
        dm.Q1.clearSql();
        dm.Q1.addSql(QString::fromUtf8(kDocumentsSelect));
        dm.Q1.addSql(idFilter(firstDocId, docId, (withFollowUps & 0xff) == 1));
        dm.Q1.addSql(QStringLiteral("Order by D.Doc_Id"));

        dm.Q2.close();
        dm.Q2.setSql(QString::fromUtf8(kResolutions));

        dm.Q1.open();
        dm.Q2.open();

        // Bound to this opening's fields: the next opening of Q1 makes new ones.
        dm.Q1.fieldByName(QStringLiteral("FROMCOR")).setOnGetText(
            [&dm](const pr::db::Field &f, bool display) { return dm.s_fromcor(f, display); });
        dm.Q1.fieldByName(QStringLiteral("RESZAV")).setOnGetText(
            [&dm](const pr::db::Field &f, bool display) { return dm.s_reszav(f, display); });

        pr::report::ReportProject &project = dm.rav_rdunit;
        project.open();
        project.setParam(QStringLiteral("s3"), title + QStringLiteral("   "));
        project.setParam(QStringLiteral("s2"), pr::_("вер.") + version);
        refreshView(project, QStringLiteral("doc_qr"));
        refreshView(project, QStringLiteral("res_qr"));
        if (!ReportLogoPath.isEmpty())
            project.setParam(QStringLiteral("pMyReportImage"), ReportLogoPath);
        project.execute();
        project.close();
    } catch (...) {
        // The next print of any report starts from a clean data module.
        dm.rav_rdunit.close();
        unlink();
        throw;
    }
    unlink();
}
