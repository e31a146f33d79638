/* A records-office host in a page: it opens a SQLite registry, registers the
 * SQL function adt2str that the library's queries call, starts a cycle, and
 * prints one registration card and the document register.
 *
 *   host REGISTRY DOC_ID [OUT_DIR]
 *
 * With OUT_DIR the two reports are written there as card.pdf and
 * register.pdf; without it they go to the preview (or, with no display, to
 * PDF files in PRINTARA_PDF_DIR or the working directory).
 * Texts cross the interface in code page 1251; the ones here are ASCII. */
#define _POSIX_C_SOURCE 200112L /* setenv */
#include <printara.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* adt2str(date text): "yyyy-mm-dd..." as "dd.mm.yyyy"; NULL or blanks give
 * NULL; anything else is an error. */
static void adt2str(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char *s = (const char *)sqlite3_value_text(argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !s) {
        sqlite3_result_error(ctx, "adt2str: not a date text", -1);
        return;
    }
    if (s[strspn(s, " \t\r\n")] == '\0') {
        sqlite3_result_null(ctx);
        return;
    }
    int y, m, d;
    char out[16];
    if (sscanf(s, "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) {
        sqlite3_result_error(ctx, "adt2str: not an ISO-8601 date", -1);
        return;
    }
    snprintf(out, sizeof out, "%02d.%02d.%04d", d, m, y);
    sqlite3_result_text(ctx, out, -1, SQLITE_TRANSIENT);
}

/* Where the next report goes: a PDF file in outDir, or the preview. */
static void destination(const char *outDir, const char *name)
{
    if (!outDir)
        return;
    char target[4096];
    snprintf(target, sizeof target, "file:%s/%s", outDir, name);
    setenv("PRINTARA_DESTINATION", target, 1);
}

/* Every call tells its outcome through PrintaraLastError(). */
static int failed(const char *what)
{
    const char *e = PrintaraLastError();
    if (e[0] == '\0')
        return 0;
    fprintf(stderr, "host: %s: %s\n", what, e);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: host REGISTRY DOC_ID [OUT_DIR]\n");
        return 2;
    }
    const char *outDir = argc == 4 ? argv[3] : NULL;
    sqlite3 *db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
        fprintf(stderr, "host: cannot open %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_create_function(db, "adt2str", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, NULL, adt2str, NULL, NULL);

    int status = 0;
    if (!initdll(0, db)) {
        failed("the cycle could not start");
        sqlite3_close(db);
        return 1;
    }
    SetLang("en", "default");

    /* Card type 3, the registration card, to the preview (print flag 0). */
    destination(outDir, "card.pdf");
    printregcart(argv[2], "", "", "1.0", "Records office", 3, 0);
    status |= failed("the registration card");

    /* The register of the whole registry with its statistics charts. */
    destination(outDir, "register.pdf");
    printrep2_doc(
        "select d.doc_id, d.Doc_STflag, d.doc_dtclose, d.doc_dtend, R.res_num, d.doc_service, "
        "R.res_c1, R.data_ans, R.Res_EndDate from documents d "
        "left join resols R on R.res_id = d.doc_id and R.Res_step >= 0 order by d.doc_id, R.res_num",
        "select d.DOC_ID, d.DOC_IDTXT, d.DOC_DTZAV, d.DOC_DTEND, d.DOC_DTCLOSE, d.DOC_ABOUT, "
        "d.DOC_TXTTYPE, fromc.cor_name FROMCOR, d.DOC_FROM, d.DOC_HOW, d.DOC_STFLAG, d.DOC_STTERM, "
        "d.DOC_SERVICE, RNZav.res_txt RESZAV, RNEnd.res_txt RESEND from documents d "
        "inner join coresp fromc on d.doc_from = fromc.cor_id "
        "left join resolutors_nom RNZav on RNZav.res_id = d.doc_req "
        "left join resolutors_nom RNEnd on RNEnd.res_id = d.doc_EndUser order by d.DOC_ID",
        "select R.RES_ID, R.RES_NUM, R.RES_PERS, R.RES_C1, R.RES_C2, R.RES_ENDDATE, R.RES_RESGROUP, "
        "R.res_txt RESOLS_TXT, R.RES_REQUEST, R.RES_TXT_REQ, R.TRUE_PERS, R.DATA_REQ, R.DATA_ANS, "
        "R.RES_ACCEPTED, R.Res_ResName NAME1, RN2.res_txt NAME2, RN3.res_txt NAME3, DS1.dest_txt resDest "
        "from resols R left join destination_nom DS1 on DS1.dest_id = R.Res_ResGroup "
        "left join resolutors_nom RN2 on RN2.res_id = R.res_request "
        "left join resolutors_nom RN3 on RN3.res_id = R.true_pers "
        "where (R.res_id = :doc_id) and (R.Res_step >= 0) order by R.res_num",
        "The whole registry", NULL, "Document register", "v. 1.0", "Resolutions", 0, 0, 0);
    status |= failed("the document register");

    freedll();
    sqlite3_close(db);
    return status;
}
