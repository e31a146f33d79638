#pragma once
// libpq, loaded when the PostgreSQL driver first calls it rather than when the
// module is.
//
// Linked, libpq and the twenty-odd libraries it pulls in (Kerberos, LDAP,
// TLS...) were mapped and bound in every host, also in the many that print
// from SQLite and never call it; that was a third of the module's loading
// time. A host on PostgreSQL has libpq loaded already (the connection is its
// own), so loading it by its soname finds that same copy.
//
// The driver keeps calling libpq by its own names: including this header in
// place of <libpq-fe.h> routes each of those calls through the table below.
// A function the driver starts to use joins the list; until it does, the
// module fails to link (it is linked with --no-undefined and without libpq).
#include <libpq-fe.h>

namespace pr::db {

// The functions the driver calls, typed from libpq-fe.h's own declarations.
#define PR_LIBPQ_FUNCTIONS(X)                                                                                         \
    X(PQcancel)                                                                                                        \
    X(PQclear)                                                                                                         \
    X(PQconsumeInput)                                                                                                  \
    X(PQenterPipelineMode)                                                                                             \
    X(PQerrorMessage)                                                                                                  \
    X(PQexec)                                                                                                          \
    X(PQexitPipelineMode)                                                                                              \
    X(PQflush)                                                                                                         \
    X(PQfmod)                                                                                                          \
    X(PQfname)                                                                                                         \
    X(PQfreeCancel)                                                                                                    \
    X(PQfreemem)                                                                                                       \
    X(PQftype)                                                                                                         \
    X(PQgetCancel)                                                                                                     \
    X(PQgetCopyData)                                                                                                   \
    X(PQgetResult)                                                                                                     \
    X(PQgetisnull)                                                                                                     \
    X(PQgetlength)                                                                                                     \
    X(PQgetvalue)                                                                                                      \
    X(PQisBusy)                                                                                                        \
    X(PQnfields)                                                                                                       \
    X(PQntuples)                                                                                                       \
    X(PQparameterStatus)                                                                                               \
    X(PQpipelineStatus)                                                                                                \
    X(PQpipelineSync)                                                                                                  \
    X(PQprotocolVersion)                                                                                               \
    X(PQputCopyEnd)                                                                                                    \
    X(PQresultErrorField)                                                                                              \
    X(PQresultStatus)                                                                                                  \
    X(PQsendPrepare)                                                                                                   \
    X(PQsendQueryParams)                                                                                               \
    X(PQsendQueryPrepared)                                                                                             \
    X(PQserverVersion)                                                                                                 \
    X(PQsetSingleRowMode)                                                                                              \
    X(PQsocket)                                                                                                        \
    X(PQstatus)                                                                                                        \
    X(PQtransactionStatus)                                                                                             \
    X(PQunescapeBytea)

struct LibPq {
#define PR_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    PR_LIBPQ_FUNCTIONS(PR_LIBPQ_MEMBER)
#undef PR_LIBPQ_MEMBER
};

// The soname the driver loads: the one libpq-dev links against.
inline constexpr const char *kLibPqSoname = "libpq.so.5";

// Loads the library of this soname and resolves every function of the table.
// Throws DbError naming the library, what failed and the Debian package that
// provides it. A library once loaded stays for the life of the process.
LibPq loadLibPq(const char *soname);

// The process's libpq, loaded on first use and then kept. A failed load is
// not remembered: the next call tries again (the package may have been
// installed meanwhile).
const LibPq &libpq();

} // namespace pr::db

#define PQcancel(...) ::pr::db::libpq().PQcancel(__VA_ARGS__)
#define PQclear(...) ::pr::db::libpq().PQclear(__VA_ARGS__)
#define PQconsumeInput(...) ::pr::db::libpq().PQconsumeInput(__VA_ARGS__)
#define PQenterPipelineMode(...) ::pr::db::libpq().PQenterPipelineMode(__VA_ARGS__)
#define PQerrorMessage(...) ::pr::db::libpq().PQerrorMessage(__VA_ARGS__)
#define PQexec(...) ::pr::db::libpq().PQexec(__VA_ARGS__)
#define PQexitPipelineMode(...) ::pr::db::libpq().PQexitPipelineMode(__VA_ARGS__)
#define PQflush(...) ::pr::db::libpq().PQflush(__VA_ARGS__)
#define PQfmod(...) ::pr::db::libpq().PQfmod(__VA_ARGS__)
#define PQfname(...) ::pr::db::libpq().PQfname(__VA_ARGS__)
#define PQfreeCancel(...) ::pr::db::libpq().PQfreeCancel(__VA_ARGS__)
#define PQfreemem(...) ::pr::db::libpq().PQfreemem(__VA_ARGS__)
#define PQftype(...) ::pr::db::libpq().PQftype(__VA_ARGS__)
#define PQgetCancel(...) ::pr::db::libpq().PQgetCancel(__VA_ARGS__)
#define PQgetCopyData(...) ::pr::db::libpq().PQgetCopyData(__VA_ARGS__)
#define PQgetResult(...) ::pr::db::libpq().PQgetResult(__VA_ARGS__)
#define PQgetisnull(...) ::pr::db::libpq().PQgetisnull(__VA_ARGS__)
#define PQgetlength(...) ::pr::db::libpq().PQgetlength(__VA_ARGS__)
#define PQgetvalue(...) ::pr::db::libpq().PQgetvalue(__VA_ARGS__)
#define PQisBusy(...) ::pr::db::libpq().PQisBusy(__VA_ARGS__)
#define PQnfields(...) ::pr::db::libpq().PQnfields(__VA_ARGS__)
#define PQntuples(...) ::pr::db::libpq().PQntuples(__VA_ARGS__)
#define PQparameterStatus(...) ::pr::db::libpq().PQparameterStatus(__VA_ARGS__)
#define PQpipelineStatus(...) ::pr::db::libpq().PQpipelineStatus(__VA_ARGS__)
#define PQpipelineSync(...) ::pr::db::libpq().PQpipelineSync(__VA_ARGS__)
#define PQprotocolVersion(...) ::pr::db::libpq().PQprotocolVersion(__VA_ARGS__)
#define PQputCopyEnd(...) ::pr::db::libpq().PQputCopyEnd(__VA_ARGS__)
#define PQresultErrorField(...) ::pr::db::libpq().PQresultErrorField(__VA_ARGS__)
#define PQresultStatus(...) ::pr::db::libpq().PQresultStatus(__VA_ARGS__)
#define PQsendPrepare(...) ::pr::db::libpq().PQsendPrepare(__VA_ARGS__)
#define PQsendQueryParams(...) ::pr::db::libpq().PQsendQueryParams(__VA_ARGS__)
#define PQsendQueryPrepared(...) ::pr::db::libpq().PQsendQueryPrepared(__VA_ARGS__)
#define PQserverVersion(...) ::pr::db::libpq().PQserverVersion(__VA_ARGS__)
#define PQsetSingleRowMode(...) ::pr::db::libpq().PQsetSingleRowMode(__VA_ARGS__)
#define PQsocket(...) ::pr::db::libpq().PQsocket(__VA_ARGS__)
#define PQstatus(...) ::pr::db::libpq().PQstatus(__VA_ARGS__)
#define PQtransactionStatus(...) ::pr::db::libpq().PQtransactionStatus(__VA_ARGS__)
#define PQunescapeBytea(...) ::pr::db::libpq().PQunescapeBytea(__VA_ARGS__)
