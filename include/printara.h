/*
 * printara.h - the C interface of libPrintara.so, the report-printing library
 * of the records office.
 *
 * Conventions (every export):
 *  - C linkage, the platform's C calling convention. ELF has no ordinals; the
 *    numbers below are the export ordinals of the interface, for reference.
 *  - Texts are zero-terminated 8-bit strings in code page 1251, owned by the
 *    host; the library copies what it needs during the call and keeps no
 *    pointer. A null pointer reads as the empty text.
 *  - Integers are int32_t. A flag is a 32-bit value of which only the low byte
 *    is tested; 1 is true (printrep2_doc: any non-zero low byte is true).
 *  - Nothing thrown ever leaves an export. A call that fails shows the failure
 *    in a message box owned by the host's window (no display: standard error),
 *    records it for PrintaraLastError() and returns; the library stays usable.
 *  - No memory is handed across for the other side to free.
 *
 * Handles:
 *  - window: the host's application window as an X11 window id, 0 for none.
 *    Every window the library opens (preview, status, message boxes) is owned by it.
 *  - db: the host's open database handle: a sqlite3* (Printara.ini [Database]
 *    Driver=sqlite, the default). The library adopts it without opening or
 *    logging in, and lets go of it on freedll without closing it.
 *    While a print call prepares and runs a statement on a SQLite connection,
 *    the connection refuses every change and every code load: query_only is
 *    set and extension loading is off, both put back as the host had them when
 *    the statement ends (also on failure), and the library's own authorizer
 *    and progress handler (which lets Cancel stop a long query) are installed.
 *    SQLite offers no way to read a connection's authorizer or progress
 *    handler, so a host's own are replaced and not put back: after a print
 *    call the connection has neither, and a host that uses them sets them
 *    again after each call. The library keeps its prepared statements on the
 *    connection between print calls and finalizes them in freedll, so call
 *    freedll before closing the connection (sqlite3_close would report BUSY).
 *
 * Calling order: load the library; initdll once; SetLang at any time (also
 * before initdll); any number of print calls, one at a time, from the host's
 * user-interface thread; freedll before unloading. After freedll, initdll may
 * start a new cycle. A print call or freedll before initdll reports an error
 * and does nothing; a second initdll without freedll ends the first cycle first.
 *
 * Every print call returns when its preview has been closed or its last page
 * has gone to the printer. Without a display the preview is written as a PDF
 * file into the folder of PRINTARA_PDF_DIR (else Printara.ini [Output]
 * PdfFolder, else the working directory) and its path is printed on standard error.
 * A display that the environment names but that cannot be opened (DISPLAY naming
 * an X server that is gone or refuses the process) never ends the host: files
 * and the printer are served off screen, and a preview fails with a message
 * naming that display unless PRINTARA_PDF_DIR or PdfFolder chose a folder for it.
 *
 * Where the library looks for its files (the first found is used):
 *  - catalogues, <language>/LC_MESSAGES/<domain>.mo (then the language's first two
 *    letters): in the folder "locale" beside the library's own file, then in the
 *    installation's share/locale, found from the library's own folder;
 *  - Printara.ini: beside the library's own file, then /etc/printara/, then
 *    $XDG_CONFIG_HOME/printara/ (~/.config/printara/ when it is not set).
 * The library's own window texts and Qt's dialogs (preview, toolbar, print dialog)
 * follow the language too: Qt's translations are loaded from the system (Debian:
 * qt6-translations-l10n) unless the host's Qt application already translates Qt.
 *
 * Versions: the library is libPrintara.so.<MAJOR> (its symbols carry the version
 * node PRINTARA_<MAJOR>); the macros below give the version of this header.
 */
#ifndef PRINTARA_H
#define PRINTARA_H

#include <stdint.h>

#define PRINTARA_VERSION_MAJOR 1
#define PRINTARA_VERSION_MINOR 0
#define PRINTARA_VERSION_PATCH 0
/* The version as one number, for comparisons: 10000 * major + 100 * minor + patch. */
#define PRINTARA_VERSION \
    (PRINTARA_VERSION_MAJOR * 10000 + PRINTARA_VERSION_MINOR * 100 + PRINTARA_VERSION_PATCH)

#if defined(PRINTARA_BUILD)
#define PRINTARA_API __attribute__((visibility("default")))
#else
#define PRINTARA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 1: language code ("" = from LANG, else the system locale) and catalogue domain. */
PRINTARA_API void SetLang(const char *language, const char *domain);

/* 2: registration cards for a comma-separated list of document ids.
 * cardType 1: registration-control card (uses addresseesCaption, lastResolutionWord, version);
 * 2: card with fee and deadline, 3: registration card (both use version, organisation).
 * printDirect 1: straight to the printer, otherwise the preview. */
PRINTARA_API void printregcart(const char *docIdList, const char *addresseesCaption,
                               const char *lastResolutionWord, const char *version,
                               const char *organisation, int32_t cardType, uint32_t printDirect);

/* 3: processing report of a document (or of its follow-up chain). */
PRINTARA_API void printrd_unit(const char *version, const char *title, int32_t firstDocId,
                               int32_t docId, uint32_t withFollowUps);

/* 4: document register report with statistics. statisticsSql (one row per
 * document and resolution) feeds the charts and decides whether anything was
 * found; documentsSql lists the documents; resolutionsSql reads the
 * resolutions of one document through :doc_id. text4, text5: the two lines
 * describing the selection (NULL: that line stays empty); text6: title;
 * text7: version label; text8: label of the resolution total. */
PRINTARA_API void printrep2_doc(const char *statisticsSql, const char *documentsSql,
                                const char *resolutionsSql, const char *text4, const char *text5,
                                const char *text6, const char *text7, const char *text8,
                                uint32_t ignored, uint32_t omitResolutions, uint32_t omitCharts);

/* 5: persons report (statistics charts). text2, text3: the two selection
 * lines (NULL: empty); text4: title; text5: version label; text6: label of the
 * resolution total. */
PRINTARA_API void printpers_repU(const char *statisticsSql, const char *text2, const char *text3,
                                 const char *text4, const char *text5, const char *text6,
                                 uint32_t ignored);

/* 6: registration card. */
PRINTARA_API void printRegCart_U(const char *docIdList, const char *version, const char *organisation);

/* 7: registration card with fee and deadline. */
PRINTARA_API void printPRegCart_U(const char *docIdList, const char *version, const char *organisation);

/* 8: registration-control card. */
PRINTARA_API void printKRegK_U(const char *docIdList, const char *addresseesCaption,
                               const char *lastResolutionWord, const char *version);

/* 9: daily report. */
PRINTARA_API void printDayrep_U(const char *documentsSql, const char *secondSql, const char *header1,
                                const char *header2);

/* 10: internal document report. */
PRINTARA_API void printIntDocRep(const char *sql, const char *header1, const char *header2);

/* 11: signature information sheet of a signed file. */
PRINTARA_API void PrintOrvInfo(int32_t fileId, int32_t fileNum, int32_t orgNum, const char *fileName,
                               const char *signatureList, const char *orgShortName, const char *version);

/* 12: starts a cycle: adopts the host's window and open database handle. Returns 1;
 * 0 only when the cycle could not start (no or an unusable database handle, a Qt
 * application object that cannot draw): PrintaraLastError() tells why, and the
 * print functions refuse until an initdll succeeds. */
PRINTARA_API uint8_t initdll(uintptr_t window, void *db);

/* 13: ends the cycle; the host's database handle stays open. */
PRINTARA_API void freedll(void);

/* 14: correspondent sheet (envelope) from the first row of the host's query.
 * withComment 1: print the recipient's comment (R_COMENT). */
PRINTARA_API void printcor_repU(const char *sql, uint32_t withComment);

/* Added: the message of the last failed call in code page 1251, "" after a
 * call that succeeded. The pointer stays valid until the next call. */
PRINTARA_API const char *PrintaraLastError(void);

/* Added: 1 when the last call ended because the user cancelled it (the
 * status window's Cancel, or the host's progress handler); PrintaraLastError()
 * then says that the report was cancelled by the user, no message box was
 * shown and no file was written. 0 otherwise. */
PRINTARA_API int32_t PrintaraLastCancelled(void);

/* Added: a host's own display of progress while a print call lays out,
 * prints or writes its pages (the status window still shows where there is a
 * display). The handler gets the status line in code page 1251 ("Printing
 * page 3 of 12"), the page and the page count (0 while it is not known yet),
 * on the calling thread: at every page, and a few times a second while the
 * host's queries run. Returning non-zero cancels the call. NULL removes it. */
typedef int32_t (*PrintaraProgress)(const char *line, int32_t page, int32_t pageCount, void *context);
PRINTARA_API void PrintaraSetProgress(PrintaraProgress handler, void *context);

#ifdef __cplusplus
}
#endif

#endif /* PRINTARA_H */
