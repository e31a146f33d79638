/* A host as small as one can be, built against the installed tree: it links
 * libPrintara directly, prints the correspondent sheet of a query of its own in
 * English into the PDF file named by its argument, and tells the version it was
 * built with. Plain C: the header must be usable from C. */
#define _POSIX_C_SOURCE 200112L /* setenv */
#include <printara.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: host OUT.pdf\n");
        return 2;
    }
    char destination[4096];
    snprintf(destination, sizeof destination, "file:%s", argv[1]);
    setenv("PRINTARA_DESTINATION", destination, 1);

    sqlite3 *db = NULL;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return 1;
    if (!initdll(0, db)) {
        fprintf(stderr, "initdll: %s\n", PrintaraLastError());
        return 1;
    }
    SetLang("en", "default");
    printcor_repU("select 'n' as S_NAME, 'a' as S_ADDR, 'r' as R_NAME, 'b' as R_ADDR, 'Sofia' as S_City, '1000' as S_PCode, 'Varna' as R_City, '9000' as R_PCode, "
                  "'' as R_COMENT", 0);
    const int failed = PrintaraLastError()[0] != '\0';
    if (failed)
        fprintf(stderr, "printcor_repU: %s\n", PrintaraLastError());
    freedll();
    sqlite3_close(db);
    printf("%d.%d.%d\n", PRINTARA_VERSION_MAJOR, PRINTARA_VERSION_MINOR, PRINTARA_VERSION_PATCH);
    return failed;
}
