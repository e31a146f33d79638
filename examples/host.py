#!/usr/bin/env python3
"""A records-office host in Python, with the standard library only (ctypes).

It does what host.c does: opens a SQLite registry, registers the SQL function
adt2str that the library's queries call, starts a cycle, and prints one
registration card and the document register; then the processing report of
the document, whose queries call adt2str.

    python3 host.py [--lib LIB] REGISTRY DOC_ID [OUT_DIR]

With OUT_DIR the reports are written there as card.pdf, register.pdf and
rd_unit.pdf;
without it they go to the preview (or, with no display, to PDF files in
PRINTARA_PDF_DIR or the working directory). LIB is the library to load
(default: libPrintara.so.1, found as the system finds libraries).

Python's sqlite3 module keeps its sqlite3* to itself, and initdll() needs
one: so the registry is opened through libsqlite3 with ctypes, and adt2str is
a ctypes callback registered on that connection. Texts cross the interface
in code page 1251.
"""
import ctypes
import ctypes.util
import datetime
import re
import sys

# --- libsqlite3 -------------------------------------------------------------

SQLITE_OK = 0
SQLITE_OPEN_READWRITE = 0x02
SQLITE_UTF8 = 1
SQLITE_DETERMINISTIC = 0x800
SQLITE_NULL = 5
SQLITE_TEXT = 3
SQLITE_TRANSIENT = ctypes.c_void_p(-1)  # SQLite copies the result text

sqlite = ctypes.CDLL(ctypes.util.find_library("sqlite3") or "libsqlite3.so.0")
sqlite.sqlite3_open_v2.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_int, ctypes.c_char_p]
sqlite.sqlite3_close.argtypes = [ctypes.c_void_p]
sqlite.sqlite3_errmsg.argtypes = [ctypes.c_void_p]
sqlite.sqlite3_errmsg.restype = ctypes.c_char_p
sqlite.sqlite3_value_type.argtypes = [ctypes.c_void_p]
sqlite.sqlite3_value_text.argtypes = [ctypes.c_void_p]
sqlite.sqlite3_value_text.restype = ctypes.c_char_p
sqlite.sqlite3_result_null.argtypes = [ctypes.c_void_p]
sqlite.sqlite3_result_error.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
sqlite.sqlite3_result_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]

# void xFunc(sqlite3_context *, int argc, sqlite3_value **argv)
SqlFunction = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p))
sqlite.sqlite3_create_function.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_void_p, SqlFunction, ctypes.c_void_p, ctypes.c_void_p]

ISO_DATE = re.compile(rb"\s*(\d{4})-(\d{2})-(\d{2})")


def adt2str(ctx, argc, argv):
    """adt2str(date text): "yyyy-mm-dd..." as "dd.mm.yyyy"; NULL or blanks give
    NULL; anything else is an error."""
    try:
        value = argv[0]
        kind = sqlite.sqlite3_value_type(value)
        if kind == SQLITE_NULL:
            sqlite.sqlite3_result_null(ctx)
            return
        text = sqlite.sqlite3_value_text(value)
        if kind != SQLITE_TEXT or text is None:
            sqlite.sqlite3_result_error(ctx, b"adt2str: not a date text", -1)
            return
        if not text.strip():
            sqlite.sqlite3_result_null(ctx)
            return
        m = ISO_DATE.match(text)
        day = datetime.date(int(m[1]), int(m[2]), int(m[3])) if m else None
    except ValueError:  # a month 13, a 31 February
        day = None
    except Exception as e:  # nothing may be raised through SQLite's C frames
        sqlite.sqlite3_result_error(ctx, f"adt2str: {e}".encode(), -1)
        return
    if day is None:
        sqlite.sqlite3_result_error(ctx, b"adt2str: not an ISO-8601 date", -1)
        return
    sqlite.sqlite3_result_text(ctx, day.strftime("%d.%m.%Y").encode(), -1, SQLITE_TRANSIENT)


# Referenced for as long as the connection may call it: ctypes frees a
# callback that Python no longer holds.
ADT2STR = SqlFunction(adt2str)

# --- libPrintara ------------------------------------------------------------

PRINTARA_TO_PREVIEW = 1
PRINTARA_TO_PDF_FILE = 3

MessageHandler = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_int32, ctypes.c_void_p)


def load_printara(path):
    lib = ctypes.CDLL(path)
    text = ctypes.c_char_p
    for name, args in {
        "initdll": [ctypes.c_size_t, ctypes.c_void_p],
        "freedll": [],
        "SetLang": [text, text],
        "printregcart": [text, text, text, text, text, ctypes.c_int32, ctypes.c_uint32],
        "printrep2_doc": [text] * 8 + [ctypes.c_uint32] * 3,
        "printrd_unit": [text, text, ctypes.c_int32, ctypes.c_int32, ctypes.c_uint32],
        "PrintaraLastError": [],
        "PrintaraSetDestination": [ctypes.c_int32, text],
        "PrintaraSetMessageHandler": [MessageHandler, ctypes.c_void_p],
    }.items():
        getattr(lib, name).argtypes = args
        getattr(lib, name).restype = None
    lib.initdll.restype = ctypes.c_uint8
    lib.PrintaraLastError.restype = ctypes.c_char_p
    lib.PrintaraSetDestination.restype = ctypes.c_int32
    return lib


def cp1251(s):
    return None if s is None else s.encode("cp1251")


def show_message(text, is_error, context):
    """The library's message boxes, shown this host's way: here, on stderr."""
    kind = "error" if is_error else "note"
    print(f"host: library {kind}: {text.decode('cp1251', 'replace')}", file=sys.stderr)


SHOW_MESSAGE = MessageHandler(show_message)

STATISTICS_SQL = (
    "select d.doc_id, d.Doc_STflag, d.doc_dtclose, d.doc_dtend, R.res_num, d.doc_service, "
    "R.res_c1, R.data_ans, R.Res_EndDate from documents d "
    "left join resols R on R.res_id = d.doc_id and R.Res_step >= 0 order by d.doc_id, R.res_num")
DOCUMENTS_SQL = (
    "select d.DOC_ID, d.DOC_IDTXT, d.DOC_DTZAV, d.DOC_DTEND, d.DOC_DTCLOSE, d.DOC_ABOUT, "
    "d.DOC_TXTTYPE, fromc.cor_name FROMCOR, d.DOC_FROM, d.DOC_HOW, d.DOC_STFLAG, d.DOC_STTERM, "
    "d.DOC_SERVICE, RNZav.res_txt RESZAV, RNEnd.res_txt RESEND from documents d "
    "inner join coresp fromc on d.doc_from = fromc.cor_id "
    "left join resolutors_nom RNZav on RNZav.res_id = d.doc_req "
    "left join resolutors_nom RNEnd on RNEnd.res_id = d.doc_EndUser order by d.DOC_ID")
RESOLUTIONS_SQL = (
    "select R.RES_ID, R.RES_NUM, R.RES_PERS, R.RES_C1, R.RES_C2, R.RES_ENDDATE, R.RES_RESGROUP, "
    "R.res_txt RESOLS_TXT, R.RES_REQUEST, R.RES_TXT_REQ, R.TRUE_PERS, R.DATA_REQ, R.DATA_ANS, "
    "R.RES_ACCEPTED, R.Res_ResName NAME1, RN2.res_txt NAME2, RN3.res_txt NAME3, DS1.dest_txt resDest "
    "from resols R left join destination_nom DS1 on DS1.dest_id = R.Res_ResGroup "
    "left join resolutors_nom RN2 on RN2.res_id = R.res_request "
    "left join resolutors_nom RN3 on RN3.res_id = R.true_pers "
    "where (R.res_id = :doc_id) and (R.Res_step >= 0) order by R.res_num")


def main(argv):
    lib_path = "libPrintara.so.1"
    if len(argv) > 2 and argv[1] == "--lib":
        lib_path = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) not in (3, 4):
        print("usage: host.py [--lib LIB] REGISTRY DOC_ID [OUT_DIR]", file=sys.stderr)
        return 2
    registry, doc_id = argv[1], argv[2]
    out_dir = argv[3] if len(argv) == 4 else None
    try:
        printara = load_printara(lib_path)
    except OSError as e:
        print(f"host: cannot load {lib_path}: {e}", file=sys.stderr)
        return 2

    db = ctypes.c_void_p()
    if sqlite.sqlite3_open_v2(registry.encode(), ctypes.byref(db), SQLITE_OPEN_READWRITE, None) != SQLITE_OK:
        reason = sqlite.sqlite3_errmsg(db).decode() if db else "out of memory"
        print(f"host: cannot open {registry}: {reason}", file=sys.stderr)
        sqlite.sqlite3_close(db)
        return 1
    sqlite.sqlite3_create_function(db, b"adt2str", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, None, ADT2STR,
                                   None, None)

    def failed(what):
        """Every call tells its outcome through PrintaraLastError()."""
        error = printara.PrintaraLastError()
        if not error:
            return 0
        print(f"host: {what}: {error.decode('cp1251', 'replace')}", file=sys.stderr)
        return 1

    def destination(name):
        """Where the next report goes: a PDF file in OUT_DIR, or the preview."""
        if out_dir:
            printara.PrintaraSetDestination(PRINTARA_TO_PDF_FILE, cp1251(f"{out_dir}/{name}"))
        else:
            printara.PrintaraSetDestination(PRINTARA_TO_PREVIEW, None)

    printara.PrintaraSetMessageHandler(SHOW_MESSAGE, None)
    if not printara.initdll(0, db):
        failed("the cycle could not start")
        sqlite.sqlite3_close(db)
        return 1
    printara.SetLang(b"en", b"default")

    status = 0
    # Card type 3, the registration card (print flag 0: not straight to the printer).
    destination("card.pdf")
    printara.printregcart(cp1251(doc_id), b"", b"", b"1.0", cp1251("Records office"), 3, 0)
    status |= failed("the registration card")

    # The register of the whole registry with its statistics charts.
    destination("register.pdf")
    printara.printrep2_doc(cp1251(STATISTICS_SQL), cp1251(DOCUMENTS_SQL), cp1251(RESOLUTIONS_SQL),
                           cp1251("The whole registry"), None, cp1251("Document register"), b"v. 1.0",
                           cp1251("Resolutions"), 0, 0, 0)
    status |= failed("the document register")

    # The processing report of the document: its dates come through adt2str.
    destination("rd_unit.pdf")
    printara.printrd_unit(b"1.0", cp1251("Processing report"), 0, int(doc_id), 0)
    status |= failed("the processing report")

    # freedll() before the connection closes: the library's statements on it go first.
    printara.freedll()
    sqlite.sqlite3_close(db)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
