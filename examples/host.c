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
#define EXAMPLE_NAME "host"
#include "reports.h"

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

    status |= print_reports(argv[2], outDir);

    freedll();
    sqlite3_close(db);
    return status;
}
