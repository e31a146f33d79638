// rd_bench: the processing report of one long follow-up chain.
//
// A registry in the host's schema holds a chain of N documents (the first and
// N-1 follow-ups), each with R resolutions, a subject of one to three lines and,
// for every third document, further correspondents. Each phase runs in a child
// process of its own, so no font or glyph cache carries over:
//
//   export   the module loaded with dlopen as a host loads it: initdll, SetLang,
//            printrd_unit(first, first, chain) to PDF. Seconds, pages, pages/s.
//   rows     the print function linked directly, then its queries and text rules
//            timed alone over the same rows: the opening of Q1, the re-reading of
//            Q2 per document (ActiveQ2), s_fromcor and s_reszav per document.
//   scaling  the export phase at N/4, N/2, N and 2N documents: the time per
//            document stays flat when nothing is quadratic in the chain's length.
//
//   rd_bench [--docs N] [--resolutions R] [--out DIR] [--no-scaling]
//
// When engine_bench lies beside it, its engine-only rate is printed for
// comparison. The last line is always "rd_unit export: N pages/s".
#include <dlfcn.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "datamodule/DM_r.h"
#include "platform/catalog/catalog.h"
#include "platform/output/output.h"
#include "platform/report/template.h"
#include "platform/settings/settings.h"
#include "reports/frame.h"
#include "reports/processing/printrd_unit.h"
#include "runtime/runtime.h"
#include "sample.h"

namespace {

// ---------------------------------------------------------------- the registry

struct Lcg {
    // The fixed seed gives the same registry on each run. Documents are drawn in order from one
    // sequence, so with the same number of resolutions a shorter chain is exactly the beginning of
    // a longer one, and the scaling rows compare like with like.
    uint64_t s = 20261224;
    int below(int n) {
        // The product wraps modulo 2^64, which unsigned arithmetic defines; a signed state would
        // make the overflow undefined.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator modulo a power of two repeat after short periods, so only
        // the upper 31 bits are used. The result lies in 0 to n-1, and n must be positive because
        // it is the divisor.
        return int((s >> 33) % uint64_t(n));
    }
};

// Ten names, indexed elsewhere by k below 10 and by below(10); those bounds are written out by
// hand and must follow a change of the list.
const char *const kNames[] = {"Иван Петров", "Мария Колева", "Георги Стоянов", "Елена Димитрова", "Петър Христов",
                              "Надежда Иванова", "Стефан Тодоров", "Росица Николова", "Христо Атанасов",
                              "Веселина Пенчева"};
// The subject loop draws from these with a literal below(23), the present length. A shorter list
// would be read past its end, and words added to a longer one would not be drawn.
const char *const kWords[] = {"заявление", "относно", "издаване", "на", "удостоверение", "за", "наследници",
                              "искане", "копие", "от", "акт", "жалба", "срещу", "решение", "общинския", "съвет",
                              "промяна", "адрес", "справка", "преписка", "имот", "разрешение", "строеж"};

void exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "rd_bench: %s\n", err ? err : "?");
        std::exit(1);
    }
}

// One prepared statement used for many rows. Parameters count from 1, the binders return the
// object so that calls chain, and run() inserts the row and leaves the statement ready for the
// next.
struct Insert {
    sqlite3_stmt *st = nullptr;
    Insert(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Insert() { sqlite3_finalize(st); }
    Insert &i(int k, long long v) { sqlite3_bind_int64(st, k, v); return *this; }
    Insert &t(int k, const QString &v) {
        const QByteArray u = v.toUtf8();
        // The UTF-8 buffer dies when this method returns, while the statement runs later, so
        // SQLITE_TRANSIENT makes SQLite take its own copy. The length is in bytes, not characters;
        // Cyrillic letters take two each.
        sqlite3_bind_text(st, k, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert &null(int k) { sqlite3_bind_null(st, k); return *this; }
    void run() {
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "rd_bench: %s\n", sqlite3_errmsg(sqlite3_db_handle(st)));
            std::exit(1);
        }
        // A statement that has been stepped refuses new bindings until it is reset. Reset keeps
        // the old values, hence the clearing after it: a parameter left out of the next row
        // becomes null instead of repeating the last one.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

void writeRegistry(const QString &path, int docs, int resolutions) {
    // With --out the directory survives between runs, so a registry of the same name may already
    // be there; its rows must not mix with the new ones.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    pr::sample::createSchema(db);
    // One transaction around all rows. Without it each insert would commit and sync on its own,
    // and filling a long chain would take far longer.
    exec(db, "begin");
    exec(db, "insert into destination_nom values (1,'Канцелария'),(2,'Устройство на територията'),(3,'Финанси'),"
             "(4,'Гражданска регистрация'),(5,'Правна дирекция')");
    {
        Insert r(db, "insert into resolutors_nom (res_id, res_txt, res_dest) values (?,?,?)");
        Insert c(db, "insert into coresp (Cor_Id, Cor_Name) values (?,?)");
        for (int k = 0; k < 10; ++k) {
            // Person k+1 belongs to destination k % 5 + 1, so the ten people cover the five
            // destinations twice: k = 7 is person 8 in destination 3. The resolutions below repeat
            // this formula.
            r.i(1, k + 1).t(2, QString::fromUtf8(kNames[k])).i(3, k % 5 + 1).run();
            // The names run backwards here, so a correspondent and a resolutor with the same id
            // never share a name: k and 9-k are never equal.
            c.i(1, k + 1).t(2, QString::fromUtf8(kNames[9 - k]) + QStringLiteral(" – гражданин")).run();
        }
    }
    Lcg g;
    Insert d(db, "insert into documents (Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav, doc_dtend, doc_dtclose,"
                 " Doc_How, doc_from, doc_req, doc_EndUser, doc_old_our) values (?,?,?,?,?,?,?,?,?,?,?,?)");
    Insert cc(db, "insert into doccor values (?,?)");
    Insert rs(db, "insert into resols (res_id, res_num, Res_step, res_pers, Res_ResName, Res_ResGroup, res_request,"
                  " res_txt_req, res_txt, true_pers, data_req, Res_Accepted, Res_EndDate, data_ans)"
                  " values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const QDate start(2025, 1, 2);
    for (int id = 1; id <= docs; ++id) {
        // Integer division puts eight documents on a day, except the first, which gets ids 1 to 7.
        // Id 8 falls on 3 January and id 1000, 125 days on, on 7 May 2025.
        const QDate reg = start.addDays(id / 8);
        QString about;
        // About a third of the subjects get 40 words, the others 6 to 15. The second draw happens
        // only for the short ones.
        const int words = g.below(3) == 0 ? 40 : 6 + g.below(10); // one to three lines
        for (int w = 0; w < words; ++w)
            about += (w ? QStringLiteral(" ") : QString()) + QString::fromUtf8(kWords[g.below(23)]);
        // About two documents in three are closed. This choice also decides below whether a
        // resolution may stay unanswered.
        const bool closed = g.below(3) != 0;
        d.i(1, id).t(2, QStringLiteral("94-00-%1").arg(id)).t(3, id == 1 ? QStringLiteral("Заявление")
                                                                            : QStringLiteral("Допълнително писмо"));
        d.t(4, about).t(5, reg.toString(Qt::ISODate) + QStringLiteral(" 09:30:00"));
        d.t(6, reg.addDays(14).toString(Qt::ISODate));
        // Closing comes 0 to 19 days after registration while the deadline is 14 days, so some
        // documents close late. The closing date and parameter 11, doc_EndUser, are set together
        // or both null.
        if (closed) d.t(7, reg.addDays(g.below(20)).toString(Qt::ISODate)).i(11, g.below(10) + 1);
        else d.null(7).null(11);
        d.i(8, g.below(2)).i(9, g.below(10) + 1).i(10, g.below(10) + 1);
        // Each follow-up points at document 1 itself, not at the one before it, so the chain is
        // one level deep however long it grows.
        if (id == 1) d.null(12); else d.i(12, 1);
        d.run();
        // The two values are neighbours modulo 10 and therefore differ: id 9 gets correspondents 1
        // and 2. Either may happen to equal the randomly drawn doc_from.
        if (id % 3 == 0)
            for (int k = 1; k <= 2; ++k) cc.i(1, id).i(2, (id + k) % 10 + 1).run();
        for (int n = 1; n <= resolutions; ++n) {
            const int pers = g.below(10);
            // res_pers and Res_ResGroup come from the same draw, so they agree with
            // resolutors_nom: pers = 7 gives person 8 and group 3. Res_step starts at 0 where
            // res_num starts at 1.
            rs.i(1, id).i(2, n).i(3, n - 1).i(4, pers + 1).t(5, QString::fromUtf8(kNames[pers])).i(6, pers % 5 + 1);
            rs.i(7, g.below(10) + 1).t(8, QStringLiteral("Да се провери и докладва в срок."));
            // Cuts the subject to 60 to 179 characters; left() returns a shorter subject whole.
            rs.t(9, about.left(60 + g.below(120))).i(10, g.below(10) + 1);
            rs.t(11, reg.toString(Qt::ISODate) + QStringLiteral(" 11:00:00"));
            rs.t(12, reg.addDays(1).toString(Qt::ISODate) + QStringLiteral(" 08:15:00"));
            rs.t(13, reg.addDays(10).toString(Qt::ISODate));
            // Resolutions of a closed document are all answered; those of an open one are answered
            // about half the time, so the report meets both cases.
            if (closed || g.below(2)) rs.t(14, reg.addDays(g.below(12)).toString(Qt::ISODate));
            else rs.null(14);
            rs.run();
        }
    }
    exec(db, "commit");
    sqlite3_close(db);
}

// ---------------------------------------------------------------- phases (child processes)

// The module, bound as a host binds it.
int phaseExport(const QString &db, const QString &pdf) {
    // No application object exists in this phase, so applicationFilePath() can't be asked. The
    // link in /proc gives the real path of the binary, and the module is looked for in the lib
    // directory next to the binary's own.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QByteArray lib = (QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/libPrintara.so")).toUtf8();
    // RTLD_NOW resolves the functions at load, so a missing one is reported here and no lazy
    // binding falls into the timed call.
    void *h = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "rd_bench: %s\n", dlerror());
        return 1;
    }
    // These signatures are written by hand, and neither the compiler nor dlsym compares them with
    // the module. A changed export has to be changed here as well.
    auto initdll = reinterpret_cast<uint8_t (*)(uintptr_t, void *)>(dlsym(h, "initdll"));
    auto freedll = reinterpret_cast<void (*)()>(dlsym(h, "freedll"));
    auto setLang = reinterpret_cast<void (*)(const char *, const char *)>(dlsym(h, "SetLang"));
    auto print = reinterpret_cast<void (*)(const char *, const char *, int32_t, int32_t, uint32_t)>(dlsym(h, "printrd_unit"));
    auto lastError = reinterpret_cast<const char *(*)()>(dlsym(h, "PrintaraLastError"));
    sqlite3 *conn = nullptr;
    sqlite3_open(db.toUtf8().constData(), &conn);
    printara_sample_register_adt2str(conn);
    // The print call has no parameter for an output path, so the destination goes through the
    // environment, set before the module is initialised.
    qputenv("PRINTARA_DESTINATION", "file:" + pdf.toUtf8());
    const QByteArray title = pr::catalog::toCp1251(QStringLiteral("Справка за обработката на документ"));
    initdll(0, conn);
    setLang("bg", "default");
    QElapsedTimer t;
    // The clock starts after loading, initdll and SetLang, so the figure covers the print call
    // alone, including the writing of the PDF.
    t.start();
    print("5.2", title.constData(), 1, 1, 1);
    const double s = double(t.nsecsElapsed()) / 1e9;
    // Copied into a string before freedll, because the returned pointer belongs to the module. An
    // empty text means success.
    const std::string err = lastError();
    freedll();
    sqlite3_close(conn);
    if (!err.empty()) {
        std::fprintf(stderr, "rd_bench: the report failed: %s\n", err.c_str());
        return 1;
    }
    std::printf("seconds %.6f\n", s);
    return 0;
}

// The print function linked directly, then its parts timed alone.
int phaseRows(int argc, char **argv, const QString &db, const QString &pdf) {
    // Has to precede the QGuiApplication, which picks its platform plugin when constructed. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    sqlite3 *conn = nullptr;
    sqlite3_open(db.toUtf8().constData(), &conn);
    printara_sample_register_adt2str(conn);
    // printrd_unit is given no data module as an argument, so the global one has to be created,
    // connected and pointed at the output file before the call.
    DM_i = std::make_unique<TDM_i>();
    TDM_i &dm = *DM_i;
    dm.rave_DB.adopt(conn, "sqlite");
    dm.RvS.defaultDestination = pr::report::Destination::File;
    dm.RvS.outputFile = pdf;
    dm.RvS.showStatus = false;
    QElapsedTimer t;
    t.start();
    // This is the first print in the process, so it pays for filling whatever caches there are.
    // The separate layout and PDF steps below run afterwards, and their sum may come out lower
    // than this total.
    printrd_unit(QStringLiteral("5.2"), QStringLiteral("Справка"), 1, 1, 1);
    const double total = double(t.nsecsElapsed()) / 1e9;

    // The same report laid out and written in two timed steps: the print
    // function's links, handlers and view refresh, then layout, then PDF.
    ReportKind = 9;
    dm.Q2.setDataSource(&dm.DataSource1);
    dm.Q1.afterScroll = [&dm](pr::db::DataSet &ds) { dm.ActiveQ2(ds); };
    dm.Q1.close();
    dm.Q1.open();
    dm.Q1.fieldByName(QStringLiteral("FROMCOR")).setOnGetText([&dm](const pr::db::Field &f, bool d) { return dm.s_fromcor(f, d); });
    dm.Q1.fieldByName(QStringLiteral("RESZAV")).setOnGetText([&dm](const pr::db::Field &f, bool d) { return dm.s_reszav(f, d); });
    dm.rav_rdunit.open();
    dm.rav_rdunit.findDataView(QStringLiteral("doc_qr"))->refreshFields();
    dm.rav_rdunit.findDataView(QStringLiteral("res_qr"))->refreshFields();
    // Restarted only after the report is open and its views refreshed, so that the layout figure
    // leaves the preparation out.
    t.restart();
    std::unique_ptr<pr::report::Document> doc = dm.rav_rdunit.layout();
    const double layout = double(t.nsecsElapsed()) / 1e9;
    size_t prims = 0;
    for (const pr::report::Page &pg : doc->pages) prims += pg.prims.size();
    t.restart();
    pr::report::output::writePdf(*doc, pdf, false);
    const double pdfTime = double(t.nsecsElapsed()) / 1e9;
    const size_t pages = doc->pages.size();
    doc.reset();
    dm.rav_rdunit.close();
    // With the handler left in place, opening and scrolling Q1 below would also run ActiveQ2 and
    // add its cost to the other figures.
    dm.Q1.afterScroll = nullptr;

    // The queries alone, over the same rows, with Q1's controls disabled as
    // while a report reads it (so only ActiveQ2 re-reads Q2).
    const int rounds = 5;
    t.restart();
    for (int k = 0; k < rounds; ++k) {
        dm.Q1.close();
        dm.Q1.open();
    }
    // Nanoseconds divided by 1e3 are microseconds, here averaged over the rounds: 10 ms for five
    // openings gives 2000 us.
    const double q1 = double(t.nsecsElapsed()) / 1e3 / rounds;
    const int rows = dm.Q1.recordCount();
    dm.Q1.disableControls();
    t.restart();
    // The loop's own steps through Q1 are part of this time, as they are in the three per-document
    // loops after it.
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next()) dm.ActiveQ2(dm.Q1);
    const double q2 = double(t.nsecsElapsed()) / 1e3 / rows;
    // Unlinked so that moving Q1 in the remaining loops can't reach Q2 through the data source.
    dm.Q2.setDataSource(nullptr);
    // The database's share of it: the same statement prepared and run by the driver alone.
    const QString q2sql = dm.Q2.sql();
    t.restart();
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next())
        dm.rave_DB.raw->run(q2sql, {{QStringLiteral("doc_id"), dm.Q1.fieldByName(QStringLiteral("doc_id")).value()}});
    const double q2db = double(t.nsecsElapsed()) / 1e3 / rows;

    // The fields are looked up once, outside the clock, and the text rules are then called
    // directly, so neither the search by name nor the field's own text path is measured.
    const pr::db::Field &from = dm.Q1.fieldByName(QStringLiteral("FROMCOR"));
    const pr::db::Field &zav = dm.Q1.fieldByName(QStringLiteral("RESZAV"));
    // Summing the lengths puts the produced texts to use, and the printed total shows whether two
    // runs did the same work.
    size_t chars = 0;
    t.restart();
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next()) chars += size_t(dm.s_fromcor(from, true).size());
    const double fromcor = double(t.nsecsElapsed()) / 1e3 / rows;
    t.restart();
    for (dm.Q1.first(); !dm.Q1.eof(); dm.Q1.next()) chars += size_t(dm.s_reszav(zav, true).size());
    const double reszav = double(t.nsecsElapsed()) / 1e3 / rows;
    dm.Q1.enableControls();
    // The data module works on this connection, so it has to go first; closing the connection
    // under it would leave its queries without a database.
    DM_i.reset();
    sqlite3_close(conn);
    // One "key number" pair per line, the form value() reads. The parent looks the keys up by
    // these exact words, so a renamed key would silently show as 0 there.
    std::printf("linked %.6f\nlayout %.6f\npdf %.6f\npages %zu\nprims %zu\nrows %d\nq1 %.1f\nq2 %.1f\nq2db %.1f\n"
                "fromcor %.2f\nreszav %.2f\nchars %zu\n",
                total, layout, pdfTime, pages, prims, rows, q1, q2, q2db, fromcor, reszav, chars);
    return 0;
}

// ---------------------------------------------------------------- parent

QString runChild(const QStringList &args) {
    QProcess p;
    // Errors of the child go straight to the terminal, and its standard output stays purely the
    // figures to be parsed.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    // The wait has no time limit. A child that can't start, crashes or returns non-zero ends the
    // whole benchmark; args.value(1) is the phase name, following "--phase".
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "rd_bench: phase %s failed\n", qPrintable(args.value(1)));
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

double value(const QString &out, const QString &key) {
    // With (?m) the anchors match at each line, and the space after the key keeps "q2" from
    // matching the "q2db" line. A missing key, or a number such as inf, captures nothing and
    // yields 0.
    const QRegularExpression re(QStringLiteral("(?m)^%1 ([-0-9.]+)$").arg(key));
    return re.match(out).captured(1).toDouble();
}

int pdfPages(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(-1);
    const QRegularExpression re(QStringLiteral("(?m)^Pages:\\s+(\\d+)"));
    const auto m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
    // When pdfinfo is not installed its output is empty, nothing matches, and the count below
    // takes over.
    if (m.hasMatch()) return m.captured(1).toInt();
    // Without poppler: count the page objects.
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // Latin-1 maps each byte to one character, so binary streams don't disturb the search. The
    // lookahead leaves out "/Type /Pages", the tree nodes. Page objects inside compressed object
    // streams would not be seen.
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

struct Export {
    double seconds;
    int pages;
};

// Writes a registry of the given size, prints it in a fresh child and counts the pages here
// afterwards. Only the child's own timing is returned, so neither the filling nor the counting is
// in it. File names carry the size, which keeps the runs apart.
Export exportRun(const QDir &out, int docs, int resolutions) {
    const QString db = out.filePath(QStringLiteral("rd_bench-%1.sqlite").arg(docs));
    const QString pdf = out.filePath(QStringLiteral("rd_bench-%1.pdf").arg(docs));
    writeRegistry(db, docs, resolutions);
    const QString o = runChild({QStringLiteral("--phase"), QStringLiteral("export"), db, pdf});
    return {value(o, QStringLiteral("seconds")), pdfPages(pdf)};
}

} // namespace

int main(int argc, char **argv) {
    // The program starts itself again for each phase, with exactly four arguments: --phase, the
    // phase, the registry and the PDF. This is tested before any application object exists,
    // because each phase needs a different one or none.
    if (argc == 5 && !std::strcmp(argv[1], "--phase")) {
        const QString db = QString::fromLocal8Bit(argv[3]), pdf = QString::fromLocal8Bit(argv[4]);
        if (!std::strcmp(argv[2], "export")) {
            // No application object here: the module makes its own, as in a host without Qt.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            return phaseExport(db, pdf);
        }
        if (!std::strcmp(argv[2], "rows")) return phaseRows(argc, argv, db, pdf);
        return 2;
    }
    QCoreApplication app(argc, argv);
    int docs = 1000, resolutions = 3;
    bool scaling = true;
    QString outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value fails the i + 1 test and falls through to the
        // usage text. atoi turns a non-number into 0, which the check below rejects for --docs but
        // accepts for --resolutions.
        if (a == "--docs" && i + 1 < argc) docs = std::atoi(argv[++i]);
        else if (a == "--resolutions" && i + 1 < argc) resolutions = std::atoi(argv[++i]);
        else if (a == "--out" && i + 1 < argc) outDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--no-scaling") scaling = false;
        else {
            std::fprintf(stderr, "usage: rd_bench [--docs N] [--resolutions R] [--out DIR] [--no-scaling]\n");
            return 2;
        }
    }
    // The scaling table starts at docs / 4 and divides by it; with 3 documents that would be an
    // empty chain and a division by zero.
    if (docs < 4 || resolutions < 0) {
        std::fprintf(stderr, "rd_bench: --docs needs at least 4, --resolutions at least 0\n");
        return 2;
    }
    // Removed with its contents when main returns, so registries and PDFs are kept only with
    // --out.
    QTemporaryDir tmp;
    QDir out(outDir.isEmpty() ? tmp.path() : outDir);
    if (!outDir.isEmpty()) QDir().mkpath(outDir);

    // Per-row costs, linked directly.
    const QString db = out.filePath(QStringLiteral("rd_bench-rows.sqlite"));
    writeRegistry(db, docs, resolutions);
    const QString rows = runChild({QStringLiteral("--phase"), QStringLiteral("rows"), db,
                                   out.filePath(QStringLiteral("rd_bench-linked.pdf"))});
    // The length printed is the number of rows Q1 returned, not the --docs value, so a chain read
    // incompletely would show up here.
    const int n = int(value(rows, QStringLiteral("rows")));
    std::printf("chain of %d documents, %d resolutions each\n", n, resolutions);
    std::printf("linked print (layout + PDF):     %8.3f s\n", value(rows, QStringLiteral("linked")));
    std::printf("  layout alone:                  %8.3f s  (%.0f pages, %.0f primitives a page)\n",
                value(rows, QStringLiteral("layout")), value(rows, QStringLiteral("pages")),
                value(rows, QStringLiteral("prims")) / std::max(1.0, value(rows, QStringLiteral("pages"))));
    std::printf("  PDF alone:                     %8.3f s\n", value(rows, QStringLiteral("pdf")));
    std::printf("Q1 opening (all %d documents):  %8.0f us\n", n, value(rows, QStringLiteral("q1")));
    std::printf("Q2 re-read per document:         %8.1f us\n", value(rows, QStringLiteral("q2")));
    std::printf("  of which the driver alone:     %8.1f us\n", value(rows, QStringLiteral("q2db")));
    std::printf("s_fromcor per document:          %8.2f us\n", value(rows, QStringLiteral("fromcor")));
    std::printf("s_reszav per document (with Q3): %8.2f us\n", value(rows, QStringLiteral("reszav")));

    std::printf("\nthrough the export%s\n%8s %8s %10s %12s %10s\n", scaling ? " (scaling)" : "", "docs", "pages",
                "seconds", "ms/document", "pages/s");
    Export e{};
    // For 1000 documents the sizes are 250, 500, 1000 and 2000. From 4 documents up the four
    // values differ, so exactly one equals docs and e is filled once, with --no-scaling too.
    for (int k : {docs / 4, docs / 2, docs, docs * 2}) {
        if (!scaling && k != docs) continue;
        const Export r = exportRun(out, k, resolutions);
        std::printf("%8d %8d %10.3f %12.3f %10.1f\n", k, r.pages, r.seconds, r.seconds * 1e3 / k, r.pages / r.seconds);
        if (k == docs) e = r;
    }

    const QString engineBench = QFileInfo(QCoreApplication::applicationFilePath()).dir().filePath(QStringLiteral("engine_bench"));
    if (QFileInfo::exists(engineBench)) {
        QProcess p;
        p.start(engineBench, {QStringLiteral("--engine-only")});
        p.waitForFinished(-1);
        // Trimming first removes the final newline, which would otherwise make the last element
        // empty; only the last line is shown.
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n');
        std::printf("engine_bench --engine-only: %s\n", qPrintable(lines.value(lines.size() - 1)));
    }
    std::printf("rd_unit export: %.1f pages/s\n", e.pages / e.seconds);
    return 0;
}
