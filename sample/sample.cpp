// Schema, the host's adt2str and the example host queries.
#include "sample.h"

#include "sample_schema.h" // generated from schema.sql: kSchemaSql

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

// An invalid date gives an empty string, so the query builders below need valid dates.
QString iso(QDate d) { return d.toString(Qt::ISODate); }

// Dates in query texts come from QDate, never from caller text.
QString dateRange(const QString &column, QDate from, QDate to) {
    // Both ends belong to the range. date() drops the time of day, so a row stamped 23:59 on the
    // last day still counts; a null date is in no range.
    return QStringLiteral("date(%1) between '%2' and '%3'").arg(column, iso(from), iso(to));
}

} // namespace

namespace pr::sample {

QDate defaultToday() { return QDate(2026, 12, 22); }

QString schemaSql() { return QString::fromUtf8(kSchemaSql); }

void createSchema(sqlite3 *db) {
    char *err = nullptr;
    // Runs the statements of the schema text in turn and stops at the first that fails.
    const int rc = sqlite3_exec(db, kSchemaSql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message is copied before err is freed. err can still be null after a failure, in
        // which case the text for the result code is used.
        std::string msg = "creating the sample schema: ";
        msg += err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// The subquery yields at most one organisation, so the cross join does not multiply the row. A
// document whose doc_from matches no correspondent gives no row.
QString correspondentQuery(int docId) {
    return QStringLiteral(
               "select o.org_name S_NAME, o.org_addr S_ADDR, o.org_city S_City, o.org_pcode S_PCode, "
               "c.Cor_Name R_NAME, c.Cor_Addr R_ADDR, c.Cor_City R_City, c.Cor_PCode R_PCode, "
               "c.Cor_Coment R_COMENT "
               "from documents d inner join coresp c on c.Cor_Id = d.doc_from "
               "cross join (select * from org_info order by org_id limit 1) o "
               "where d.Doc_ID = %1")
        .arg(docId);
}

// A nullable sort key sorts its nulls last on both databases ("x is null"
// first): SQLite puts them first, PostgreSQL last.
QString dailyQuery(QDate day) {
    return QStringLiteral(
               "select d.DOC_ID, d.DOC_IDTXT, d.DOC_DTZAV, d.DOC_ABOUT, d.DOC_DTCLOSE, d.DOC_EXTID, "
               "d.DOC_HOW, c.COR_NAME, c.COR_CITY, ds.DEST_TXT, r.RES_TXT, d.DOC_TXTTYPE, "
               "d.DOC_OLDID, d.DOC_IDSORT, ri.REGIND_TXT "
               "from documents d "
               "left join coresp c on c.Cor_Id = d.doc_from "
               "left join destination_nom ds on ds.dest_id = d.doc_dest "
               "left join resolutors_nom r on r.res_id = d.doc_exec "
               "left join regindex_nom ri on ri.regind_id = d.doc_regind "
               "where date(d.DOC_DTZAV) = '%1' "
               "order by d.DOC_IDSORT is null, d.DOC_IDSORT, d.DOC_ID")
        .arg(iso(day));
}

QString dailyResolutionsQuery(QDate day) {
    return QStringLiteral(
               "select R.res_id, R.res_num, R.Res_ResName, R.res_txt, R.data_req, R.Res_EndDate "
               "from resols R where date(R.data_req) = '%1' and R.Res_step >= 0 "
               "order by R.data_req is null, R.data_req, R.res_id, R.res_num")
        .arg(iso(day));
}

// adt2str must be registered on the connection before this query is prepared. The order uses the
// qualified i.IDS_DATA, the stored value: sorted as printed text, "02.01.2026" would come after
// "01.12.2026".
QString internalDocumentsQuery(QDate from, QDate to) {
    return QStringLiteral(
               "select t.IDT_NAME, i.IDS_IDTXT, adt2str(i.IDS_DATA) IDS_DATA, dt.DOCT_TXT, d.DOC_IDTXT, r.RES_TXT, "
               "c.COR_NAME, c.COR_EGN "
               "from intdocs i "
               "inner join intdoc_types t on t.idt_id = i.ids_type "
               "left join documents d on d.Doc_ID = i.ids_docid "
               "left join doctype_nom dt on dt.doct_id = d.doc_type "
               "left join resolutors_nom r on r.res_id = i.ids_resid "
               "left join coresp c on c.Cor_Id = d.doc_from "
               "where %1 "
               "order by i.IDS_DATA, i.ids_id")
        .arg(dateRange(QStringLiteral("i.IDS_DATA"), from, to));
}

// The step condition belongs in the join. In the where clause it would drop documents without
// resolutions, whose Res_step is null. A document with three matching resolutions gives three
// rows, one with none gives a single row.
QString statisticsQuery(QDate from, QDate to) {
    return QStringLiteral(
               "select d.doc_id, d.Doc_STflag, d.doc_dtclose, d.doc_dtend, R.res_num, d.doc_service, "
               "R.res_c1, R.data_ans, R.Res_EndDate "
               "from documents d "
               "left join resols R on R.res_id = d.doc_id and R.Res_step >= 0 "
               "where %1 "
               "order by d.doc_id, R.res_num")
        .arg(dateRange(QStringLiteral("d.DOC_DTzav"), from, to));
}

// The inner join leaves out a document whose correspondent is not found, while a missing clerk in
// either left join only gives a null name.
QString registerDocumentsQuery(QDate from, QDate to) {
    return QStringLiteral(
               "select d.DOC_ID, d.DOC_IDTXT, d.DOC_DTZAV, d.DOC_DTEND, d.DOC_DTCLOSE, d.DOC_ABOUT, "
               "d.DOC_TXTTYPE, fromc.cor_name FROMCOR, d.DOC_FROM, d.DOC_HOW, d.DOC_STFLAG, "
               "d.DOC_STTERM, d.DOC_SERVICE, RNZav.res_txt RESZAV, RNEnd.res_txt RESEND "
               "from documents d "
               "inner join coresp fromc on d.doc_from = fromc.cor_id "
               "left join resolutors_nom RNZav on RNZav.res_id = d.doc_req "
               "left join resolutors_nom RNEnd on RNEnd.res_id = d.doc_EndUser "
               "where %1 "
               "order by d.DOC_ID")
        .arg(dateRange(QStringLiteral("d.DOC_DTzav"), from, to));
}

// :doc_id stays a bound parameter, so one prepared statement can serve document after document.
QString registerResolutionsQuery() {
    return QStringLiteral(
        "select R.RES_ID, R.RES_NUM, R.RES_PERS, R.RES_C1, R.RES_C2, R.RES_ENDDATE, R.RES_RESGROUP, "
        "R.res_txt RESOLS_TXT, R.RES_REQUEST, R.RES_TXT_REQ, R.TRUE_PERS, R.DATA_REQ, R.DATA_ANS, "
        "R.RES_ACCEPTED, R.Res_ResName NAME1, RN2.res_txt NAME2, RN3.res_txt NAME3, "
        "DS1.dest_txt resDest "
        "from resols R "
        "left join destination_nom DS1 on DS1.dest_id = R.Res_ResGroup "
        "left join resolutors_nom RN2 on RN2.res_id = R.res_request "
        "left join resolutors_nom RN3 on RN3.res_id = R.true_pers "
        "where (R.res_id = :doc_id) and (R.Res_step >= 0) "
        "order by R.res_num");
}

// The first arg() call fills %1 with the id and the second fills %2 with the range. The inner join
// leaves out documents without a matching resolution.
QString personStatisticsQuery(int personId, QDate from, QDate to) {
    return QStringLiteral(
               "select d.doc_id, d.Doc_STflag, d.doc_dtclose, d.doc_dtend, R.res_num, d.doc_service, "
               "R.res_c1, R.data_ans, R.Res_EndDate "
               "from documents d "
               "inner join resols R on R.res_id = d.doc_id and R.Res_step >= 0 "
               "where R.res_pers = %1 and %2 "
               "order by d.doc_id, R.res_num")
        .arg(personId)
        .arg(dateRange(QStringLiteral("d.DOC_DTzav"), from, to));
}

QString signatureList(sqlite3 *db, int ftpsId, int ftpsNum, int ftpsOrgNum) {
    sqlite3_stmt *st = nullptr;
    const char *sql = "select sig_num, sig_level, sig_person, sig_date, sig_state from ftp_signatures "
                      "where ftps_id = ?1 and FTPS_num = ?2 and ftps_org_num = ?3 order by sig_num";
    // A failed prepare leaves st null, so there is nothing to finalize before the throw.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("signature list: ") + sqlite3_errmsg(db));
    sqlite3_bind_int(st, 1, ftpsId);
    sqlite3_bind_int(st, 2, ftpsNum);
    sqlite3_bind_int(st, 3, ftpsOrgNum);
    // Copies the text at once, since the next step invalidates SQLite's pointer. A null column
    // gives an empty string, so its line ends right after the equals sign.
    auto column = [st](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c))); };
    QString list;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString n = QString::number(sqlite3_column_int(st, 0));
        // All values go into one arg() call, so a signer's name containing "%4" is not taken for a
        // placeholder.
        list += QStringLiteral("L%1=%2\r\nN%1=%3\r\nD%1=%4\r\nS%1=%5\r\n")
                    .arg(n, column(1), column(2), column(3), column(4));
    }
    // The message is copied before finalizing, which may change it, and thrown afterwards so that
    // the statement is released on failure too.
    const std::string err = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
    sqlite3_finalize(st);
    if (!err.empty())
        throw std::runtime_error("signature list: " + err);
    return list;
}

Generated generateInMemory(int documents, uint32_t seed, QDate today) {
    sqlite3 *lite = nullptr;
    if (sqlite3_open(":memory:", &lite) != SQLITE_OK) {
        sqlite3_close(lite);
        throw std::runtime_error("sample registry: no memory for the registry");
    }
    Generated g;
    g.db = {lite, sqlite3_close};
    createSchema(lite);
    generate(lite, documents, seed, today);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(lite, "select name from sqlite_master where type = 'table' order by rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        g.tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return g;
}

} // namespace pr::sample
