// The fourteen exports and PrintaraLastError: texts from code page 1251 into
// QString, the calling order checked, every failure kept inside the boundary.
#define PRINTARA_BUILD
#include "printara.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

#include "boundary/error_boundary.h"
#include "boundary/lifecycle.h"
#include "i18n/Printaratrans.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "reports/other/printcor_repU.h"

using pr::boundary::guard;
using pr::catalog::fromCp1251;

namespace {

// Runs when the module is loaded, before any export can be called.
__attribute__((constructor)) void printaraLoad() {
    Dl_info info{};
    QString dir;
    if (dladdr(reinterpret_cast<void *>(&printaraLoad), &info) && info.dli_fname)
        dir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    pr::boundary::libraryLoad(dir);
}

void notYetAvailable(const char *name) {
    throw pr::Error(QStringLiteral("%1 is not available in this version of the library").arg(QLatin1String(name)));
}

} // namespace

extern "C" {

void SetLang(const char *language, const char *domain) {
    guard("SetLang", [&] { pr::i18n::SetLang(fromCp1251(language), fromCp1251(domain)); });
}

void printregcart(const char *, const char *, const char *, const char *, const char *, int32_t, uint32_t) {
    guard("printregcart", [] { pr::boundary::beginPrint(); notYetAvailable("printregcart"); });
}

void printrd_unit(const char *, const char *, int32_t, int32_t, uint32_t) {
    guard("printrd_unit", [] { pr::boundary::beginPrint(); notYetAvailable("printrd_unit"); });
}

void printrep2_doc(const char *, const char *, const char *, const char *, const char *, const char *, const char *,
                   const char *, uint32_t, uint32_t, uint32_t) {
    guard("printrep2_doc", [] { pr::boundary::beginPrint(); notYetAvailable("printrep2_doc"); });
}

void printpers_repU(const char *, const char *, const char *, const char *, const char *, const char *, uint32_t) {
    guard("printpers_repU", [] { pr::boundary::beginPrint(); notYetAvailable("printpers_repU"); });
}

void printRegCart_U(const char *, const char *, const char *) {
    guard("printRegCart_U", [] { pr::boundary::beginPrint(); notYetAvailable("printRegCart_U"); });
}

void printPRegCart_U(const char *, const char *, const char *) {
    guard("printPRegCart_U", [] { pr::boundary::beginPrint(); notYetAvailable("printPRegCart_U"); });
}

void printKRegK_U(const char *, const char *, const char *, const char *) {
    guard("printKRegK_U", [] { pr::boundary::beginPrint(); notYetAvailable("printKRegK_U"); });
}

void printDayrep_U(const char *, const char *, const char *, const char *) {
    guard("printDayrep_U", [] { pr::boundary::beginPrint(); notYetAvailable("printDayrep_U"); });
}

void printIntDocRep(const char *, const char *, const char *) {
    guard("printIntDocRep", [] { pr::boundary::beginPrint(); notYetAvailable("printIntDocRep"); });
}

void PrintOrvInfo(int32_t, int32_t, int32_t, const char *, const char *, const char *, const char *) {
    guard("PrintOrvInfo", [] { pr::boundary::beginPrint(); notYetAvailable("PrintOrvInfo"); });
}

uint8_t initdll(uintptr_t window, void *db) {
    bool ok = false;
    guard("initdll", [&] { ok = pr::boundary::initdll(window, db); });
    return ok ? 1 : 0;
}

void freedll(void) {
    guard("freedll", [] { pr::boundary::freedll(); });
}

void printcor_repU(const char *sql, uint32_t withComment) {
    guard("printcor_repU", [&] {
        pr::boundary::beginPrint();
        printcor_repU(fromCp1251(sql), withComment);
    });
}

const char *PrintaraLastError(void) { return pr::boundary::lastError(); }

} // extern "C"
