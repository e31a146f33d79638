/* What the example hosts share: where a report goes, how a call's outcome
 * is read, and the two reports they print. Included by host.c and
 * host_odbc.c, which differ only in the connection they hand initdll(). */
#ifndef PRINTARA_EXAMPLE_REPORTS_H
#define PRINTARA_EXAMPLE_REPORTS_H
#define _POSIX_C_SOURCE 200112L /* setenv */
#include <printara.h>
#include <stdio.h>
#include <stdlib.h>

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
    fprintf(stderr, "%s: %s: %s\n", EXAMPLE_NAME, what, e);
    return 1;
}

/* One registration card and the document register, in English, into outDir
 * (or the preview); 1 when either failed. */
static int print_reports(const char *docId, const char *outDir)
{
    int status = 0;
    SetLang("en", "default");

    /* Card type 3, the registration card, to the preview (print flag 0). */
    destination(outDir, "card.pdf");
    printregcart(docId, "", "", "1.0", "Records office", 3, 0);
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

    return status;
}

#endif
