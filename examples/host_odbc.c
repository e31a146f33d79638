/* A records-office host whose registry is on any server with an ODBC driver
 * (MariaDB, PostgreSQL, an SQLite file...): it connects through unixODBC,
 * hands the library its open connection, and prints one registration card and
 * the document register, as host.c does from an SQLite file.
 *
 *   host_odbc REGISTRY DOC_ID [OUT_DIR]
 *
 * REGISTRY is an ODBC connection string ("DSN=registry",
 * "DRIVER=...;SERVER=...;DATABASE=..."), or an SQLite file, reached through
 * the SQLite ODBC driver (Debian's libsqliteodbc registers it as "SQLite3").
 * The server provides the tables and adt2str as the reference tells; these
 * two reports do not call adt2str. With OUT_DIR the reports are written there
 * as card.pdf and register.pdf; without it they go to the preview. */
#define EXAMPLE_NAME "host_odbc"
#include "reports.h"

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The driver's reason for the last failure on the connection. */
static void odbcFailure(SQLHDBC dbc, const char *what)
{
    SQLCHAR state[6] = "", text[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &len);
    fprintf(stderr, "host_odbc: %s: %s\n", what, (const char *)text);
}

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: host_odbc REGISTRY DOC_ID [OUT_DIR]\n");
        return 2;
    }
    const char *outDir = argc == 4 ? argv[3] : NULL;
    char connstr[4096];
    if (strchr(argv[1], '='))
        snprintf(connstr, sizeof connstr, "%s", argv[1]);
    else
        snprintf(connstr, sizeof connstr, "DRIVER=SQLite3;Database=%s", argv[1]);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        fprintf(stderr, "host_odbc: unixODBC does not start\n");
        return 1;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, NULL, (SQLCHAR *)connstr, SQL_NTS, NULL, 0, NULL,
                                        SQL_DRIVER_NOPROMPT))) {
        odbcFailure(dbc, "cannot connect to the registry");
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return 1;
    }

    /* The kind of handle initdll() is given (or [Database] Driver=odbc). */
    setenv("PRINTARA_DRIVER", "odbc", 1);
    int status = 0;
    if (!initdll(0, dbc)) {
        failed("the cycle could not start");
        status = 1;
    } else {
        status = print_reports(argv[2], outDir);
        freedll();
    }
    /* The connection is the host's: still open after freedll(). */
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return status;
}
