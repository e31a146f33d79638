/**
 * @file printara.h
 * @brief The C interface of libPrintara.so.
 *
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
 *    in a message box owned by the host's window (no display: standard error;
 *    a host's handler of PrintaraSetMessageHandler() instead of either),
 *    records it for PrintaraLastError() and returns; the library stays usable.
 *  - No memory is handed across for the other side to free.
 *
 * Handles:
 *  - window: the host's application window as an X11 window id, 0 for none.
 *    Every window the library opens (preview, status, message boxes) is owned by it.
 *  - db: the host's open database handle: a sqlite3* (Printara.ini [Database]
 *    Driver=sqlite, the default), a libpq PGconn* (Driver=postgresql) or a
 *    unixODBC SQLHDBC (Driver=odbc: any server with an ODBC driver); the
 *    environment variable PRINTARA_DRIVER overrides the file. Through ODBC
 *    each print call turns the host's autocommit off and back on (a read-only
 *    transaction where the server has one, rolled back), or, while the host
 *    has autocommit off, runs inside a savepoint rolled back when the call
 *    returns; a server without savepoints then refuses the call. The library
 *    adopts it without opening or logging in, and lets go of it on freedll
 *    without closing it. On PostgreSQL the statements of a print call run in
 *    a read-only transaction of the library's own, or, while the host has a
 *    transaction open, in a read-only savepoint, rolled back when the call
 *    returns: the host's transaction and session settings are as they were.
 *    A PGconn* must be open and idle (not busy, not in pipeline mode).
 *    From the first statement of a print call on a SQLite connection, the
 *    connection refuses every change and every code load: query_only is set
 *    and extension loading is off, both put back as the host had them when
 *    the call returns (also on failure or cancel), and the library's own
 *    authorizer and progress handler (which lets Cancel stop a long query)
 *    are installed. On either database the connection is the host's again
 *    whenever the host's own code runs during a call (its progress handler
 *    between queries, its events, the preview); a progress handler called
 *    while a query runs finds the connection busy with it.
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
 * A call made while another call runs (from the host's progress handler, from
 * the event loop of a message box or of the preview, from another thread) is
 * refused: it records "<function>: busy: ..." for PrintaraLastError() on its
 * own thread, shows nothing and changes nothing, and the running call goes on
 * and reports its own result.
 *
 * Every print call returns when its preview has been closed or its last page
 * has gone to the printer (or to the file PrintaraSetDestination() chose).
 * Without a display the preview is written as a PDF file into the folder of
 * PRINTARA_PDF_DIR (else Printara.ini [Output] PdfFolder, else the working
 * directory) and its path is printed on standard error.
 * A display that the environment names but that cannot be opened (DISPLAY naming
 * an X server that is gone or refuses the process) never ends the host: files
 * and the printer are served off screen, and a preview fails with a message
 * naming that display unless PRINTARA_PDF_DIR or PdfFolder chose a folder for it.
 *
 * Where the library looks for its files (the first found is used):
 *  - catalogues, \<language\>/LC_MESSAGES/\<domain\>.mo (then the language's first two
 *    letters): in the folder "locale" beside the library's own file, then in the
 *    installation's share/printara/locale, found from the library's own folder;
 *  - Printara.ini: beside the library's own file, then /etc/printara/, then
 *    $XDG_CONFIG_HOME/printara/ (~/.config/printara/ when it is not set).
 * The library's own window texts and Qt's dialogs (print dialog, file dialog)
 * follow the language too: Qt's translations are loaded from the system (Debian:
 * qt6-translations-l10n) unless the host's Qt application already translates Qt.
 *
 * Versions: the library is libPrintara.so.\<MAJOR\>. Its symbols carry the version
 * node PRINTARA_\<MAJOR\>, and those a minor version added the node
 * PRINTARA_\<MAJOR\>.\<MINOR\> of that version (1.1: PrintaraSetDestination(),
 * PrintaraSetMessageHandler(), PrintaraGetProgress()), so a host needs at least the
 * minor version whose node it binds. The macros below give the version of this header.
 */
#ifndef PRINTARA_H
#define PRINTARA_H

#include <stdint.h>

/** Major version of this header; the library is libPrintara.so.\<MAJOR\>. */
#define PRINTARA_VERSION_MAJOR 1
/** Minor version: exports added, none changed. */
#define PRINTARA_VERSION_MINOR 1
/** Patch version: fixes only. */
#define PRINTARA_VERSION_PATCH 0
/** The version as one number, for comparisons: 10000 * major + 100 * minor + patch. */
#define PRINTARA_VERSION \
    (PRINTARA_VERSION_MAJOR * 10000 + PRINTARA_VERSION_MINOR * 100 + PRINTARA_VERSION_PATCH)

/** Marks an export: visible when the library is built, nothing for a host. */
#if defined(PRINTARA_BUILD)
#define PRINTARA_API __attribute__((visibility("default")))
#else
#define PRINTARA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** 1: chooses the language of the captions and the catalogue domain.
 * Allowed at any time, also before initdll(); reports whose captions are set
 * once per cycle keep those of their first print.
 * @param language language code such as "bg" or "en_GB" ("" or NULL: from
 *        LANG, else the system locale); catalogues are looked for under this
 *        code, then its first two letters
 * @param domain catalogue domain, the file name of the catalogue without
 *        ".mo" (the library's own is "default")
 * Fails when the code or the domain is longer than 64 characters (the
 * setting is then left as it was); a language without catalogue is no
 * failure: it prints the Bulgarian texts. */
PRINTARA_API void SetLang(const char *language, const char *domain);

/** 2: registration cards for a comma-separated list of document ids.
 * Passes on to printKRegK_U(), printPRegCart_U() or printRegCart_U().
 * @param docIdList document ids separated by commas, e.g. "12, 14,20"
 * @param addresseesCaption caption before the resolution addressees (card type 1)
 * @param lastResolutionWord word printed in the last-resolution line (card type 1)
 * @param version version text printed on the card
 * @param organisation the registering organisation, sender or recipient (card types 2 and 3)
 * @param cardType 1: registration-control card; 2: card with fee and deadline;
 *        3: registration card. Any other value prints nothing and is recorded
 *        for PrintaraLastError().
 * @param printDirect 1: straight to the default printer; otherwise the preview
 * Fails (PrintaraLastError()) on an element of the list that is not a whole
 * number, a database error, a printer that cannot print. */
PRINTARA_API void printregcart(const char *docIdList, const char *addresseesCaption,
                               const char *lastResolutionWord, const char *version,
                               const char *organisation, int32_t cardType, uint32_t printDirect);

/** 3: processing report of a document, or of its follow-up chain.
 * @param version the host's version text, printed in the footer
 * @param title the report title
 * @param firstDocId the first document of the follow-up chain, 0 when docId is itself the first
 * @param docId the document
 * @param withFollowUps 1: the first document and every document registered as its follow-up
 * Fails on a database error (the tables of @ref database). */
PRINTARA_API void printrd_unit(const char *version, const char *title, int32_t firstDocId,
                               int32_t docId, uint32_t withFollowUps);

/** 4: document register report with statistics.
 * @param statisticsSql one row per document and resolution; feeds the charts
 *        and decides whether anything was found
 * @param documentsSql lists the documents
 * @param resolutionsSql reads the resolutions of one document through the parameter :doc_id
 * @param text4 first line describing the selection (NULL: it stays empty)
 * @param text5 second line describing the selection (NULL: it stays empty)
 * @param text6 the title
 * @param text7 the version label
 * @param text8 label of the resolution total
 * @param ignored not read
 * @param omitResolutions non-zero: the document blocks only
 * @param omitCharts non-zero: no statistics and no charts
 * Each query must be one read-only statement. When the statistics query finds
 * no row, this is said in a message box (and by PrintaraLastError()) and
 * nothing is printed. Fails on a database error in any query, and when a
 * query lacks a column it must give (@ref host_columns), naming the first. */
PRINTARA_API void printrep2_doc(const char *statisticsSql, const char *documentsSql,
                                const char *resolutionsSql, const char *text4, const char *text5,
                                const char *text6, const char *text7, const char *text8,
                                uint32_t ignored, uint32_t omitResolutions, uint32_t omitCharts);

/** 5: persons report: the statistics charts of a selection of resolutions.
 * @param statisticsSql one row per document and resolution, as for printrep2_doc()
 * @param text2 first selection line (NULL: empty)
 * @param text3 second selection line (NULL: empty)
 * @param text4 the title
 * @param text5 the version label
 * @param text6 label of the resolution total
 * @param ignored not read
 * Nothing found is said in a message box, as for printrep2_doc(); a query
 * that lacks a column it must give (@ref host_columns) fails naming the first. */
PRINTARA_API void printpers_repU(const char *statisticsSql, const char *text2, const char *text3,
                                 const char *text4, const char *text5, const char *text6,
                                 uint32_t ignored);

/** 6: registration card, one per document of the list.
 * @param docIdList document ids separated by commas
 * @param version version text printed on the card
 * @param organisation the registering organisation, printed as sender or recipient
 * Fails as printregcart() does. */
PRINTARA_API void printRegCart_U(const char *docIdList, const char *version, const char *organisation);

/** 7: registration card with fee and deadline, one per document of the list.
 * @param docIdList document ids separated by commas
 * @param version version text printed on the card
 * @param organisation the registering organisation, printed as sender or recipient
 * Fails as printregcart() does. */
PRINTARA_API void printPRegCart_U(const char *docIdList, const char *version, const char *organisation);

/** 8: registration-control card, one per document of the list.
 * @param docIdList document ids separated by commas
 * @param addresseesCaption caption put before the list of resolution addressees
 * @param lastResolutionWord word printed in the last-resolution line
 * @param version version text printed on the card
 * Fails as printregcart() does. */
PRINTARA_API void printKRegK_U(const char *docIdList, const char *addresseesCaption,
                               const char *lastResolutionWord, const char *version);

/** 9: daily report, one block per document.
 * @param documentsSql the documents; read columns DOC_TXTTYPE DOC_IDTXT
 *        DOC_DTZAV DOC_EXTID DEST_TXT COR_NAME DOC_ABOUT
 * @param secondSql a second query run beside it; not printed, but an error in it fails the call
 * @param header1 first title line
 * @param header2 second title line
 * Each query must be one read-only statement; fails on a database error, and
 * when documentsSql lacks a column it must give (@ref host_columns), naming the first. */
PRINTARA_API void printDayrep_U(const char *documentsSql, const char *secondSql, const char *header1,
                                const char *header2);

/** 10: internal document report, one framed line per row.
 * @param sql the internal documents; read columns IDT_NAME IDS_IDTXT IDS_DATA DOC_IDTXT COR_NAME
 * @param header1 first heading line
 * @param header2 second heading line
 * The query must be one read-only statement; fails on a database error, and
 * when it lacks a column it must give (@ref host_columns), naming the first. */
PRINTARA_API void printIntDocRep(const char *sql, const char *header1, const char *header2);

/** 11: signature information sheet of a signed file.
 * @param fileId the document the file is attached to (ftp_storage.ftps_id)
 * @param fileNum the file's number within the document (ftp_storage.FTPS_num)
 * @param orgNum its organisation number (ftp_storage.ftps_org_num)
 * @param fileName the file name printed, possibly with a path
 * @param signatureList the signatures as key=value lines (L1= N1= D1= S1= ...)
 * @param orgShortName the organisation's short name; equal to [Organisation]
 *        ShortName of Printara.ini, the full name is printed
 * @param version the host's version text in the footer
 * A file that is not in the registry is said in a message box; fails on a
 * database error. */
PRINTARA_API void PrintOrvInfo(int32_t fileId, int32_t fileNum, int32_t orgNum, const char *fileName,
                               const char *signatureList, const char *orgShortName, const char *version);

/** 12: starts a cycle: adopts the host's window and open database handle.
 * @param window the host's application window as an X11 window id, 0 for none
 * @param db the host's open database handle (a sqlite3* with the default
 *        driver); adopted without opening or logging in
 * @return 1; 0 only when the cycle could not start (no or an unusable database
 *         handle, a Qt application object that cannot draw): PrintaraLastError()
 *         tells why, and the print functions refuse until an initdll succeeds. */
PRINTARA_API uint8_t initdll(uintptr_t window, void *db);

/** 13: ends the cycle; the host's database handle stays open.
 * Before initdll() it records an error and does nothing. */
PRINTARA_API void freedll(void);

/** 14: correspondent sheet (envelope) from the first row of the host's query.
 * @param sql the query; read columns S_NAME S_ADDR S_City S_PCode R_NAME R_ADDR
 *        R_City R_PCode R_COMENT; one read-only statement
 * @param withComment 1: print the recipient's comment (R_COMENT)
 * Fails on a database error, and when the query lacks a column it must give
 * (@ref host_columns; R_COMENT only with withComment 1), naming the first. */
PRINTARA_API void printcor_repU(const char *sql, uint32_t withComment);

/** Added: the message of the last failed call made on the calling thread, or
 * of its last call that printed nothing and told the user why (nothing found),
 * or of its last call refused as busy. A message quotes at
 * most the first 200 characters of a text it names, then "…".
 * @return "<function>: <reason>" in code page 1251, "" after a call that
 *         succeeded. The pointer stays valid until the next call. */
PRINTARA_API const char *PrintaraLastError(void);

/** Added: whether the calling thread's last call ended because the user cancelled it (the
 * status window's Cancel, or the host's progress handler); PrintaraLastError()
 * then says that the report was cancelled by the user, no message box was
 * shown and no file was written.
 * @return 1 when the last call was cancelled, 0 otherwise */
PRINTARA_API int32_t PrintaraLastCancelled(void);

/** A host's handler of progress, see PrintaraSetProgress(): the status line in
 * code page 1251 ("Generating page 120, document 2,400 of 20,000, about
 * 1 min left" while the data is laid out, "Printing page 3 of 12" while pages
 * are printed or written), the page, the page count (0 while it is not known
 * yet, that is while the data is laid out) and the host's context; returning
 * non-zero cancels the call. PrintaraGetProgress() tells the same as numbers. */
typedef int32_t (*PrintaraProgress)(const char *line, int32_t page, int32_t pageCount, void *context);
/** Added: a host's own display of progress while a print call lays out,
 * prints or writes its pages (the status window still shows where there is a
 * display). The handler is called on the calling thread: at every page, and at
 * least ten times a second while the host's queries run. While the preview window
 * is open it is asked a few times a second with an empty line and page 0;
 * returning non-zero then closes the preview, and the call ends cancelled
 * (a terminal host's Ctrl+C).
 * @param handler called with the progress; returning non-zero cancels the
 *        call. NULL removes it.
 * @param context passed to the handler unchanged
 * Refused as busy while a call runs (from the handler itself, say): the
 * handler set stays. */
PRINTARA_API void PrintaraSetProgress(PrintaraProgress handler, void *context);

/** Kinds of destination for PrintaraSetDestination(). */
enum PrintaraDestination {
    /** Back to the environment: PRINTARA_DESTINATION, else the preview. */
    PRINTARA_TO_DEFAULT = 0,
    /** The preview window (without a display: a PDF file, see the top of this file). */
    PRINTARA_TO_PREVIEW = 1,
    /** A printer: the target names it; NULL or "" is the default printer. */
    PRINTARA_TO_PRINTER = 2,
    /** A PDF file: the target is its name; an existing file is replaced. */
    PRINTARA_TO_PDF_FILE = 3,
    /** A folder, made when missing: each report is a new PDF file in it, named
     * by the report's title and the time ("Report-20270103-101500-1.pdf"). */
    PRINTARA_TO_PDF_FOLDER = 4
};

/** Added: where the following print calls go, until it is called again.
 * It takes the place of the environment variable PRINTARA_DESTINATION, which
 * a host without this call may still set before each call: "preview",
 * "printer", "printer:NAME", "file:PATH" or "folder:PATH". The call wins over
 * the variable; PRINTARA_TO_DEFAULT gives the variable back its say.
 * printregcart() with its flag 1 still prints on the printer.
 * Allowed at any time, also before initdll(); a freedll() keeps it.
 * @param kind one of @ref PrintaraDestination
 * @param target the printer's name, the file or the folder (code page 1251;
 *        a relative name is taken from the working directory at this call);
 *        not read for the preview and the default
 * @return 1 when set; 0 for an unknown kind or a file or folder without a
 *         name: PrintaraLastError() tells why and the destination stays as it was. */
PRINTARA_API int32_t PrintaraSetDestination(int32_t kind, const char *target);

/** A host's handler of the library's messages, see PrintaraSetMessageHandler():
 * the text in code page 1251, whether it reports a failure (1) or is a notice
 * or warning (0), and the host's context. */
typedef void (*PrintaraMessage)(const char *text, int32_t isError, void *context);
/** Added: a host that shows the library's messages its own way. Every text the
 * library would show in a message box, or write to standard error in its place
 * ("Printara: ..." where there is no display, "preview written to FILE"), goes
 * to the handler instead, on the calling thread during the call that has it
 * to say; with a handler set the library writes nothing to standard error and
 * opens no message box. A failure is still recorded for PrintaraLastError().
 * @param handler called with each message; NULL gives the messages back to
 *        the library's message boxes and standard error
 * @param context passed to the handler unchanged */
PRINTARA_API void PrintaraSetMessageHandler(PrintaraMessage handler, void *context);

/** The stages of a print call, PrintaraProgressInfo::stage. */
enum PrintaraStage {
    PRINTARA_STAGE_NONE = 0,      /**< no print call is running */
    PRINTARA_STAGE_PREPARING = 1, /**< the call has begun: its queries run, its tables are filled */
    PRINTARA_STAGE_LAYING_OUT = 2, /**< the data is read and laid out into pages */
    PRINTARA_STAGE_WRITING = 3,   /**< the pages are written to a PDF file */
    PRINTARA_STAGE_PRINTING = 4   /**< the pages are sent to the printer */
};

/** What PrintaraProgressInfo::done and PrintaraProgressInfo::total count. */
enum PrintaraUnit {
    PRINTARA_UNIT_PAGES = 0,     /**< pages (writing, printing; laying out a report without a data set) */
    PRINTARA_UNIT_DOCUMENTS = 1, /**< the registry's documents: the register, the cards, the lists */
    PRINTARA_UNIT_ROWS = 2       /**< rows of the report's main data set, where they are not documents */
};

/** Added: how far a print call is, as numbers; see PrintaraGetProgress().
 * Fields a host's older, smaller copy of the structure lacks are not written. */
typedef struct PrintaraProgressInfo {
    int32_t size;        /**< set by the host: sizeof(PrintaraProgressInfo) */
    int32_t stage;       /**< a PrintaraStage */
    int32_t page;        /**< as the handler's page: the page laid out, written or printed */
    int32_t pageCount;   /**< as the handler's page count: 0 while the data is laid out */
    int32_t unit;        /**< a PrintaraUnit: what done and total count */
    int32_t done;        /**< laying out: the documents (rows) begun; writing, printing: the page */
    int32_t total;       /**< how many there are; 0 when not known (a determinate bar needs it) */
    int32_t secondsLeft; /**< the time the stage still needs at its pace so far; -1 until it can be
                              estimated (the first two seconds of a stage) */
} PrintaraProgressInfo;

/** Added: the progress of the running print call, as numbers, the same
 * that the status window and the handler's line tell in words. Meant for a
 * host's handler of progress (PrintaraSetProgress()), on the calling thread.
 * @param info set info->size before the call; filled up to that size.
 *        NULL, or a size under 8 bytes, reads nothing.
 * @return 1 while a print call is running, 0 otherwise (stage
 *         PRINTARA_STAGE_NONE, the numbers 0, secondsLeft -1) */
PRINTARA_API int32_t PrintaraGetProgress(PrintaraProgressInfo *info);

#ifdef __cplusplus
}
#endif

#endif /* PRINTARA_H */
