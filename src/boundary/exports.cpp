// The fourteen exports and PrintaraLastError: texts from code page 1251 into
// QString, the calling order checked, every failure kept inside the boundary.
#define PRINTARA_BUILD
#include "printara.h"

#include "boundary/error_boundary.h"
#include "boundary/lifecycle.h"
#include "i18n/Printaratrans.h"
#include "platform/catalog/catalog.h"
#include "platform/common/error.h"
#include "platform/common/messages.h"
#include "platform/common/modulefolder.h"
#include "platform/output/output.h"
#include "reports/cards/cards.h"
#include "reports/frame.h"
#include "reports/other/other.h"
#include "reports/other/printcor_repU.h"
#include "reports/processing/printrd_unit.h"
#include "reports/statistics/registers.h"

using pr::boundary::guard;
using pr::catalog::fromCp1251;

namespace {

// Runs when the module is loaded, before any export can be called.
__attribute__((constructor)) void printaraLoad() {
    pr::boundary::libraryLoad(pr::moduleFolder(reinterpret_cast<const void *>(&printaraLoad)));
}

// A host text: a null pointer stays a null QString, so a report that sets a
// parameter only for a given text can tell it from an empty one.
QString text(const char *s) {
    if (!s)
        return QString();
    // The empty text is made here and not left to fromCp1251(), so "" surely gives a QString that
    // is empty but not null.
    return *s ? fromCp1251(s) : QStringLiteral("");
}

} // namespace

extern "C" {

namespace {
// Language codes ("bg_BG.CP1251@euro") and catalogue domains are short names;
// anything longer is a mistake, refused before it reaches a file name.
constexpr qsizetype kMaxNameLength = 64;
QString shortName(const char *s, const char *what) {
    const QString name = fromCp1251(s);
    // The limit is inclusive: a name of 64 characters passes, one of 65 throws. The name is quoted
    // through quoteForMessage(), because it may be very long.
    if (name.size() > kMaxNameLength)
        throw pr::Error(QStringLiteral("the %1 \"%2\" is longer than %3 characters")
                            .arg(QString::fromLatin1(what), pr::quoteForMessage(name))
                            .arg(kMaxNameLength));
    return name;
}
} // namespace

void SetLang(const char *language, const char *domain) {
    guard("SetLang", [&] {
        const QString code = shortName(language, "language code");
        // Both names are checked before the language is touched: if either is too long, the
        // exception leaves this body before pr::i18n::SetLang() is entered and the current
        // language stays.
        pr::i18n::SetLang(code, shortName(domain, "catalogue domain"));
    });
}

// The inner call reaches the report's own overload only because text() turns the arguments into
// QString. Passing the raw pointers on would match this export exactly and make it call itself
// without end. The same holds for the other print exports that share a name with their report.
void printregcart(const char *docIdList, const char *addresseesCaption, const char *lastResolutionWord,
                  const char *version, const char *organisation, int32_t cardType, uint32_t printFlag) {
    guard("printregcart", [&] {
        // Keep the returned object in a named variable: it then lives until the report has
        // returned or thrown. Called first, it also stops the export before any text is converted
        // if it throws.
        const auto call = pr::reports::beginPrint();
        printregcart(text(docIdList), text(addresseesCaption), text(lastResolutionWord), text(version),
                     text(organisation), cardType, printFlag);
    });
}

void printrd_unit(const char *version, const char *title, int32_t firstDocId, int32_t docId, uint32_t withFollowUps) {
    guard("printrd_unit", [&] {
        const auto call = pr::reports::beginPrint();
        printrd_unit(text(version), text(title), firstDocId, docId, withFollowUps);
    });
}

void printrep2_doc(const char *statisticsSql, const char *documentsSql, const char *resolutionsSql, const char *text4,
                   const char *text5, const char *text6, const char *text7, const char *text8, uint32_t ignored,
                   uint32_t noResolutions, uint32_t noCharts) {
    guard("printrep2_doc", [&] {
        const auto call = pr::reports::beginPrint();
        printrep2_doc(text(statisticsSql), text(documentsSql), text(resolutionsSql), text(text4), text(text5),
                      text(text6), text(text7), text(text8), ignored, noResolutions, noCharts);
    });
}

void printpers_repU(const char *statisticsSql, const char *text2, const char *text3, const char *text4,
                    const char *text5, const char *text6, uint32_t ignored) {
    guard("printpers_repU", [&] {
        const auto call = pr::reports::beginPrint();
        printpers_repU(text(statisticsSql), text(text2), text(text3), text(text4), text(text5), text(text6), ignored);
    });
}

void printRegCart_U(const char *docIdList, const char *version, const char *organisation) {
    guard("printRegCart_U", [&] {
        const auto call = pr::reports::beginPrint();
        printRegCart_U(text(docIdList), text(version), text(organisation));
    });
}

void printPRegCart_U(const char *docIdList, const char *version, const char *organisation) {
    guard("printPRegCart_U", [&] {
        const auto call = pr::reports::beginPrint();
        printPRegCart_U(text(docIdList), text(version), text(organisation));
    });
}

void printKRegK_U(const char *docIdList, const char *addresseesCaption, const char *lastResolutionWord,
                  const char *version) {
    guard("printKRegK_U", [&] {
        const auto call = pr::reports::beginPrint();
        printKRegK_U(text(docIdList), text(addresseesCaption), text(lastResolutionWord), text(version));
    });
}

void printDayrep_U(const char *documentsSql, const char *secondSql, const char *header1, const char *header2) {
    guard("printDayrep_U", [&] {
        const auto call = pr::reports::beginPrint();
        printDayrep_U(text(documentsSql), text(secondSql), text(header1), text(header2));
    });
}

void printIntDocRep(const char *sql, const char *header1, const char *header2) {
    guard("printIntDocRep", [&] {
        const auto call = pr::reports::beginPrint();
        printIntDocRep(text(sql), text(header1), text(header2));
    });
}

void PrintOrvInfo(int32_t fileId, int32_t fileNum, int32_t orgNum, const char *fileName, const char *signatureList,
                  const char *orgShortName, const char *version) {
    guard("PrintOrvInfo", [&] {
        const auto call = pr::reports::beginPrint();
        PrintOrvInfo(fileId, fileNum, orgNum, text(fileName), text(signatureList), text(orgShortName), text(version));
    });
}

// The body sets ok only when the start has gone through. guard() swallows whatever is thrown, so a
// failed start leaves ok false and the host gets 0.
uint8_t initdll(uintptr_t window, void *db) {
    bool ok = false;
    guard("initdll", [&] { ok = pr::boundary::initdll(window, db); });
    return ok ? 1 : 0;
}

// Calling this without a started cycle is an error, not a no-op: the exception is turned by
// guard() into a message and a recorded text.
void freedll(void) {
    guard("freedll", [] { pr::boundary::freedll(); });
}

void printcor_repU(const char *sql, uint32_t withComment) {
    guard("printcor_repU", [&] {
        const auto call = pr::reports::beginPrint();
        printcor_repU(text(sql), withComment);
    });
}

// Not run through guard(), which would clear the text being asked for. The pointer leads into a
// buffer that the next guarded export changes, so the host must copy the text before calling one.
// A text can also be a note left by a call that returned normally.
const char *PrintaraLastError(void) { return pr::boundary::lastError(); }

// Tells a cancelled call from a failed one, since both leave an error text. The next guarded
// export resets it.
int32_t PrintaraLastCancelled(void) { return pr::boundary::lastCancelled() ? 1 : 0; }

void PrintaraSetProgress(PrintaraProgress handler, void *context) {
    // Replacing the handler while it runs would destroy the running one.
    pr::boundary::outsideCalls("PrintaraSetProgress", [&] {
        if (!handler) {
            pr::report::output::setProgressListener({});
            return;
        }
        pr::report::output::setProgressListener([handler, context](const QString &line, int page, int pageCount) {
            const QByteArray text = pr::catalog::toCp1251(line);
            return handler(text.constData(), page, pageCount, context) == 0;
        });
    });
}

int32_t PrintaraSetDestination(int32_t kind, const char *target) {
    bool set = false;
    guard("PrintaraSetDestination", [&] {
        using pr::report::Destination;
        const QString name = text(target);
        // A file or folder is named from where the host is now: a later chdir
        // of the host does not move it.
        const auto path = [&](const char *what) {
            if (name.isEmpty())
                throw pr::Error(QStringLiteral("a PDF %1 needs a name").arg(QLatin1String(what)));
            return QFileInfo(name).absoluteFilePath();
        };
        switch (kind) {
        case PRINTARA_TO_DEFAULT: pr::reports::setHostDestination(std::nullopt); break;
        case PRINTARA_TO_PREVIEW: pr::reports::setHostDestination({{Destination::Preview, QString()}}); break;
        case PRINTARA_TO_PRINTER: pr::reports::setHostDestination({{Destination::Printer, name}}); break;
        case PRINTARA_TO_PDF_FILE: pr::reports::setHostDestination({{Destination::File, path("file")}}); break;
        case PRINTARA_TO_PDF_FOLDER: pr::reports::setHostDestination({{Destination::Folder, path("folder")}}); break;
        default: throw pr::Error(QStringLiteral("unknown destination kind %1").arg(kind));
        }
        set = true;
    });
    return set ? 1 : 0;
}

void PrintaraSetMessageHandler(PrintaraMessage handler, void *context) {
    // Refused while a call runs: that call may be telling the handler now.
    pr::boundary::outsideCalls("PrintaraSetMessageHandler", [&] {
        if (!handler) {
            pr::messages::hostHandler() = nullptr;
            return;
        }
        pr::messages::hostHandler() = [handler, context](const QString &message, bool error) {
            const QByteArray text = pr::catalog::toCp1251(message);
            handler(text.constData(), error ? 1 : 0, context);
        };
    });
}

int32_t PrintaraGetProgress(PrintaraProgressInfo *info) {
    if (!info || info->size < int32_t(2 * sizeof(int32_t)))
        return 0;
    using pr::report::output::Progress;
    // The running call's state belongs to its thread: another thread reads none.
    const pr::report::output::StatusWindow *status =
        pr::boundary::onCallThread() ? pr::report::output::StatusWindow::current() : nullptr;
    const Progress p = status ? status->progress() : Progress{};
    PrintaraProgressInfo all{};
    all.size = info->size;
    all.stage = status ? int32_t(p.stage) + 1 : PRINTARA_STAGE_NONE;
    all.page = p.page;
    all.pageCount = p.pageCount;
    all.unit = int32_t(p.unit);
    all.done = p.done;
    all.total = p.total;
    all.secondsLeft = p.secondsLeft;
    // A host built against an older, smaller structure gets what it has room for.
    std::memcpy(info, &all, std::min(sizeof all, std::size_t(info->size)));
    return status ? 1 : 0;
}

} // extern "C"
