#include "datamodule/DM_r.h"

#include "runtime/runtime.h"
#include "i18n/Printaratrans.h"
#include "platform/common/error.h"
#include "platform/db/odbc_connection.h"
#include "platform/db/pg_connection.h"
#include "platform/db/sqlite_connection.h"
#include "datamodule/dllCharts.h"

using pr::db::FieldType;
using pr::db::MemoryTable;

namespace {

// Makes one text column of size 200 per name, in the order given.
std::vector<MemoryTable::FieldDef> texts200(std::initializer_list<const char *> names) {
    std::vector<MemoryTable::FieldDef> defs;
    for (const char *n : names)
        defs.push_back({QString::fromLatin1(n), FieldType::Text, 200});
    return defs;
}

// The aliases ResZav, ResEnd and fromcor are read by name in the field text rules, so renaming one
// breaks those sentences. The inner join drops a document whose correspondent is missing, while
// the left joins keep one without a resolutor; an empty ResEnd makes s_fromcor leave out its
// closing part.
const char *const kQ1Sql[] = {
    "select doc_id,doc_idtxt,doc_txttype,Doc_About,doc_dtzav,doc_dtclose,",
    "fromc.cor_name fromcor,doc_from,Doc_How,doc_dtend,",
    "RNZav.res_txt ResZav,RNEnd.Res_TXT ResEnd",
    "from documents d ",
    "inner join coresp fromc on d.doc_from = fromc.cor_id",
    "left join resolutors_nom RNZav on RNZav.res_id = d.doc_req ",
    "left join resolutors_nom RNend on RNEnd.res_id = d.doc_EndUser",
    "WHERE",
    "",
    "",
    "  ",
    "",
    "doc_id=2000",
};

// Three left joins on the same table give a name for each of the three person columns, and a
// resolution stays in the result even when a name is not found. Rows with a negative or null
// Res_step are left out.
const char *const kQ2Sql[] = {
    "select res_num,res_pers, R.res_txt resols_txt ,res_request,res_txt_req,",
    "true_pers,data_req,data_ans ,Res_Accepted,",
    "RN1.Res_txt name1, RN2.Res_txt name2, RN3.Res_txt name3 ",
    "from  resols R ",
    "left join Resolutors_nom RN1 on R.Res_pers=RN1.Res_ID ",
    "left join Resolutors_nom RN2 on R.Res_request=RN2.Res_ID",
    "left join Resolutors_nom RN3 on R.true_pers=RN3.Res_ID",
    "where (R.res_id = :doc_id) AND (R.Res_step >=0)",
    "Order by res_num",
};

// s_reszav reads the name as field 0, so Cor_name must stay the first column. It also compares the
// Doc_Id parameter with the current document to decide whether to read again.
const char *const kQ3Sql[] = {
    "select Cor_name from coresp",
    "inner join doccor on cor_id = dc_corid ",
    "where ",
    "DC_DocId  = :Doc_Id ",
};

// Clears the old text first, so the lines replace a query and are not appended to it. The array is
// taken by reference to let its length be deduced.
template <size_t N> void setLines(pr::db::SqlQuery &q, const char *const (&lines)[N]) {
    q.clearSql();
    for (const char *l : lines)
        q.addSql(QString::fromUtf8(l));
}

} // namespace

void TDatabase::adopt(void *hostHandle, const QString &driver) {
    release();
    if (!hostHandle)
        throw pr::DbError(QStringLiteral("%1: no database handle was given to adopt").arg(name));
    if (driver.compare("sqlite", Qt::CaseInsensitive) == 0)
        conn = pr::db::adoptSqlite(hostHandle);
    else if (driver.compare("postgresql", Qt::CaseInsensitive) == 0)
        conn = pr::db::adoptPostgres(hostHandle);
    else if (driver.compare("odbc", Qt::CaseInsensitive) == 0)
        conn = pr::db::adoptOdbc(hostHandle);
    else
        throw pr::DbError(QStringLiteral("%1: database driver \"%2\" is not available").arg(name, driver));
    raw = conn.get();
}

// Can be called repeatedly; with no connection it only sets raw to null again. Clearing raw
// matters because the queries keep its address and would otherwise follow a dangling pointer.
void TDatabase::release() {
    if (conn)
        conn->detach();
    conn.reset();
    raw = nullptr;
}

TDM_i::TDM_i()
    : Q1("Q1", &rave_DB.raw),
      Q2("Q2", &rave_DB.raw),
      DataSource1("DataSource1", &Q1),
      rav_CorRepU("rav_CorRepU", &RvS, "cor_repU"),
      RvDataSetConnection1("RvDataSetConnection1", &Q1),
      rav_OrvRep("rav_OrvRep", &RvS, "OrvRep"),
      RvDataSetConnection2("RvDataSetConnection2", &Q2),
      DataSource2("DataSource2", &rxmd2),
      rxmd("rxmd", {{"num", FieldType::Integer, 0},
                    {"sState", FieldType::Text, 20},
                    {"sPerson", FieldType::Text, 50},
                    {"sdate", FieldType::Text, 20},
                    {"slevel", FieldType::Text, 2}}),
      RvDataSetConnection3("RvDataSetConnection3", &rxmd),
      DataSource3("DataSource3", &rxmd2),
      rav_IntDocRep("rav_IntDocRep", &RvS, "IntDocRep"),
      rav_PersRepU("rav_PersRepU", &RvS, "pers_repU"),
      rav_rep2doc("rav_rep2doc", &RvS, "rep2_doc"),
      rav_dayrepU("rav_dayrepU", &RvS, "DayRep_U"),
      rav_kregkU("rav_kregkU", &RvS, "kregk_u"),
      rav_pregcartU("rav_pregcartU", &RvS, "pregcart_u"),
      rav_regcartU("rav_regcartU", &RvS, "regcart_u"),
      rav_rdunit("rav_rdunit", &RvS, "rd_unit"),
      rxmd2("rxmd2", texts200({"cor_qrl", "docidtxt_qrl", "res_qrl", "outddate_qrl", "outaddr_qrl", "outdnom_qrl",
                               "lastres_qrl", "about_qrl", "doc_txttype", "exec", "doc_extid", "class", "doc_str1",
                               "doc_id"})),
      RvDataSetConnection4("RvDataSetConnection4", &rxmd2),
      RvDataSetConnection5("RvDataSetConnection5", &rxmd3),
      rxmd3("rxmd3", texts200({"price_qrl", "corrid_qrl", "sender_qrl", "type_qrl", "comment_qrl", "about_qrl",
                               "idtxt_qrl", "doc_fnum", "doc_dtend", "priel", "class"})),
      rxmd4("rxmd4", texts200({"class_qrl", "coment_qrl", "about_qrl", "doctype_qrl", "corrid_qrl", "coresp_qrl",
                               "doc_qrl", "exec", "doc_id"})),
      RvDataSetConnection6("RvDataSetConnection6", &rxmd4),
      RvDataSetConnection7("RvDataSetConnection7", nullptr),
      RvDataSetConnection8("RvDataSetConnection8", nullptr),
      InvNeededSrc("InvNeededSrc", &rxmd_res),
      rxmd_doc("rxmd_doc", {{"DOC_ID", FieldType::Text, 200},
                            {"DOC_IDTXT", FieldType::Text, 200},
                            {"DOC_DTZAV", FieldType::Text, 200},
                            {"DOC_DTCLOSE", FieldType::Text, 200},
                            {"DOC_ABOUT", FieldType::Memo, 200},
                            {"DOC_TXTTYPE", FieldType::Text, 200},
                            {"FROMCOR", FieldType::Text, 200},
                            {"DOC_STFLAG", FieldType::Text, 200}}),
      rxmd_res("rxmd_res", {{"res_id", FieldType::Text, 200}}),
      doc_ds("doc_ds", &rxmd_doc),
      Q3("Q3", &rave_DB.raw),
      AddCor("AddCor", &Q3) {
    setLines(Q1, kQ1Sql);
    Q1.afterOpen = [this](pr::db::DataSet &ds) { Q1AfterOpen(ds); };
    setLines(Q2, kQ2Sql);
    Q2.setParam("doc_id", QVariant());
    setLines(Q3, kQ3Sql);
    Q3.setParam("Doc_Id", QVariant());
    Q3.setDataSource(&DataSource1);
    InvNeededSrc.onOpen = [this](pr::report::DataSetConnection &c) { InvNeededSrcOpen(c); };
    InvNeededSrc.onSetFilter = [this](pr::report::DataSetConnection &c, QString &f) { InvNeededSrcSetFilter(c, f); };

    RvS.defaultDestination = pr::report::Destination::Preview;
    // The connections whose rows, where a report reads them first, are the
    // registry's documents: the status window counts documents over them.
    for (auto *c : {&RvDataSetConnection1, &RvDataSetConnection2, &RvDataSetConnection4, &RvDataSetConnection5,
                    &RvDataSetConnection6})
        c->documentRows = true;

    projects_[0] = &rav_CorRepU;
    projects_[1] = &rav_OrvRep;
    projects_[2] = &rav_IntDocRep;
    projects_[3] = &rav_dayrepU;
    projects_[4] = &rav_kregkU;
    projects_[5] = &rav_pregcartU;
    projects_[6] = &rav_regcartU;
    projects_[7] = &rav_PersRepU;
    projects_[8] = &rav_rep2doc;
    projects_[9] = &rav_rdunit;
    for (auto *p : projects_) {
        p->onBeforeOpen = [this](pr::report::ReportProject &rp) { PrintaraTranslate(rp); };
        p->findConnection = [this](const QString &n) { return connectionByName(n); };
    }
}

// The order matters: projects are closed while the data they read still exists, the detail links
// are cut so that closing Q1 cannot drive Q3, and the connection goes last because the queries
// read through it.
TDM_i::~TDM_i() {
    for (auto *p : projects_)
        if (p->isOpen())
            p->close();
    Q3.setDataSource(nullptr);
    Q2.setDataSource(nullptr);
    Q1.close();
    Q2.close();
    Q3.close();
    rave_DB.release();
}

// Kept by hand apart from the constructor, so a new component needs its name added here too. The
// list is built on the first call and shared afterwards.
const QStringList &TDM_i::componentNames() {
    static const QStringList names = {
        "rave_DB", "Q1", "RvS", "RvR", "Q2", "DataSource1", "rav_CorRepU", "RvDataSetConnection1", "rav_OrvRep",
        "RvDataSetConnection2", "DataSource2", "rxmd", "RvDataSetConnection3", "DataSource3", "rav_IntDocRep",
        "rav_PersRepU", "rav_rep2doc", "rav_dayrepU", "rav_kregkU", "rav_pregcartU", "rav_regcartU", "rav_rdunit",
        "rxmd2", "RvDataSetConnection4", "RvDataSetConnection5", "rxmd3", "rxmd4", "RvDataSetConnection6",
        "RvDataSetConnection7", "RvDataSetConnection8", "InvNeededSrc", "rxmd_doc", "rxmd_res", "doc_ds", "Q3",
        "AddCor"};
    return names;
}

// The pointers lead to members of this module and are not owned by the caller.
QList<pr::report::ReportProject *> TDM_i::projects() {
    return QList<pr::report::ReportProject *>(std::begin(projects_), std::end(projects_));
}

// Ignores case and returns null for an unknown name, which the caller has to check.
pr::report::ReportProject *TDM_i::projectByName(const QString &name) {
    for (auto *p : projects_)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

pr::report::DataConnection *TDM_i::connectionByName(const QString &name) {
    pr::report::DataSetConnection *all[] = {&RvDataSetConnection1, &RvDataSetConnection2, &RvDataSetConnection3,
                                            &RvDataSetConnection4, &RvDataSetConnection5, &RvDataSetConnection6,
                                            &RvDataSetConnection7, &RvDataSetConnection8, &InvNeededSrc,
                                            &doc_ds, &AddCor};
    for (auto *c : all)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    // The chart's own connections are searched last and only while a chart is bound, so on equal
    // names the module's connection wins.
    if (chart_)
        for (auto *c : {&chart_->doc_cc, &chart_->res_cc})
            if (c->name().compare(name, Qt::CaseInsensitive) == 0)
                return c;
    return nullptr;
}

// Keeps a bare pointer and does not own the chart. Pass null before the chart is destroyed, as
// freedll() does, or connections 7 and 8 would point at freed tables.
void TDM_i::bindChart(TdllChart *chart) {
    chart_ = chart;
    RvDataSetConnection7.setDataSet(chart ? &chart->rxtDocStat : nullptr);
    RvDataSetConnection8.setDataSet(chart ? &chart->rxtResState : nullptr);
}

// ReportKind is read when Q1 opens, so a report must set it beforehand. libraryLoad() starts it at
// 0, which makes this formatting the initial state.
void TDM_i::Q1AfterOpen(pr::db::DataSet &ds) {
    // Only the correspondent sheet shows the first query's dates as day.month.year.
    if (ReportKind != 0)
        return;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        pr::db::Field *f = ds.field(i);
        if (f->type() == FieldType::Date || f->type() == FieldType::DateTime)
            f->setOnGetText(&TDM_i::DTText);
    }
}

QString TDM_i::DTText(const pr::db::Field &f, bool) { return DateToText(f.asDateTime()); }

// Closes before opening so that the rows are read afresh with the current parameters; the data set
// passed in is not used.
void TDM_i::ActiveQ2(pr::db::DataSet &) {
    Q2.close();
    Q2.open();
}

// The project being opened is ignored: ReportKind decides what is translated, and the lookup lets
// the translator fetch projects by name.
void TDM_i::PrintaraTranslate(pr::report::ReportProject &) {
    TPrintaratrans::TranslateCaptions(
        ReportKind, [this](const QString &n) { return projectByName(n); }, RvS);
}

// Drops the time of day: 5 March 2024, 14:30 gives "05.03.2024". An invalid date gives an empty
// text.
QString DateToText(const QDateTime &dt) {
    const QDate d = dt.date();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
