#pragma once
// unixODBC's driver manager, loaded when the ODBC driver first calls it, as
// libpq is (libpq_loader.h): a host on SQLite or PostgreSQL never maps it,
// and a host on ODBC has it loaded already (the connection is its own), so
// loading it by its soname finds that same copy.
//
// The driver calls the ODBC functions by their own names: including this
// header routes each through the table below. The driver uses the wide (W)
// forms for texts: SQLWCHAR is UTF-16 here, as QString is.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace pr::db {

#define PR_ODBC_FUNCTIONS(X)                                                                                          \
    X(SQLAllocHandle)                                                                                                  \
    X(SQLBindParameter)                                                                                                \
    X(SQLCancel)                                                                                                       \
    X(SQLCloseCursor)                                                                                                  \
    X(SQLDescribeColW)                                                                                                 \
    X(SQLEndTran)                                                                                                      \
    X(SQLExecDirectW)                                                                                                  \
    X(SQLExecute)                                                                                                      \
    X(SQLFetch)                                                                                                        \
    X(SQLFreeHandle)                                                                                                   \
    X(SQLFreeStmt)                                                                                                     \
    X(SQLGetConnectAttrW)                                                                                              \
    X(SQLGetData)                                                                                                      \
    X(SQLGetDiagRecW)                                                                                                  \
    X(SQLGetInfoW)                                                                                                     \
    X(SQLMoreResults)                                                                                                  \
    X(SQLNumResultCols)                                                                                                \
    X(SQLPrepareW)                                                                                                     \
    X(SQLSetConnectAttrW)                                                                                              \
    X(SQLSetStmtAttrW)

struct LibOdbc {
#define PR_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
    PR_ODBC_FUNCTIONS(PR_ODBC_MEMBER)
#undef PR_ODBC_MEMBER
};

// The soname the driver loads: the one unixodbc-dev links against.
inline constexpr const char *kLibOdbcSoname = "libodbc.so.2";

// The process's driver manager, loaded on first use and then kept. Throws
// DbError naming the library, what failed and the Debian package that
// provides it; a failed load is not remembered.
const LibOdbc &libodbc();

} // namespace pr::db

#define SQLAllocHandle(...) ::pr::db::libodbc().SQLAllocHandle(__VA_ARGS__)
#define SQLBindParameter(...) ::pr::db::libodbc().SQLBindParameter(__VA_ARGS__)
#define SQLCancel(...) ::pr::db::libodbc().SQLCancel(__VA_ARGS__)
#define SQLCloseCursor(...) ::pr::db::libodbc().SQLCloseCursor(__VA_ARGS__)
#define SQLDescribeColW(...) ::pr::db::libodbc().SQLDescribeColW(__VA_ARGS__)
#define SQLEndTran(...) ::pr::db::libodbc().SQLEndTran(__VA_ARGS__)
#define SQLExecDirectW(...) ::pr::db::libodbc().SQLExecDirectW(__VA_ARGS__)
#define SQLExecute(...) ::pr::db::libodbc().SQLExecute(__VA_ARGS__)
#define SQLFetch(...) ::pr::db::libodbc().SQLFetch(__VA_ARGS__)
#define SQLFreeHandle(...) ::pr::db::libodbc().SQLFreeHandle(__VA_ARGS__)
#define SQLFreeStmt(...) ::pr::db::libodbc().SQLFreeStmt(__VA_ARGS__)
#define SQLGetConnectAttrW(...) ::pr::db::libodbc().SQLGetConnectAttrW(__VA_ARGS__)
#define SQLGetData(...) ::pr::db::libodbc().SQLGetData(__VA_ARGS__)
#define SQLGetDiagRecW(...) ::pr::db::libodbc().SQLGetDiagRecW(__VA_ARGS__)
#define SQLGetInfoW(...) ::pr::db::libodbc().SQLGetInfoW(__VA_ARGS__)
#define SQLMoreResults(...) ::pr::db::libodbc().SQLMoreResults(__VA_ARGS__)
#define SQLNumResultCols(...) ::pr::db::libodbc().SQLNumResultCols(__VA_ARGS__)
#define SQLPrepareW(...) ::pr::db::libodbc().SQLPrepareW(__VA_ARGS__)
#define SQLSetConnectAttrW(...) ::pr::db::libodbc().SQLSetConnectAttrW(__VA_ARGS__)
#define SQLSetStmtAttrW(...) ::pr::db::libodbc().SQLSetStmtAttrW(__VA_ARGS__)
