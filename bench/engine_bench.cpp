// engine_bench: the report engine against a hand-written QPainter program.
//
// Both sides print the same register (a page heading with rules on every
// sheet, a column header repeated on each sheet, one master row per entry with
// a memo of one to four lines, one to three movement rows per entry, and a
// footer "Страница X / Y"), from the same generated Cyrillic data (fixed seed).
// The hand-written side knows the content and paginates it directly; it is
// the floor of what Qt's PDF writer costs on this content.
//
// Each measured phase runs in its own child process, so its peak resident
// memory (VmHWM) is its own and no font or glyph cache carries over.
//
//   engine_bench [--rows N] [--out DIR]   all four phases, a table and the ratios
//   engine_bench --engine-only --rows N   only the engine, layout + PDF (peak memory of a long report)
//
// A fifth phase writes one display list with the library's writer on one core
// and on all cores, and with Qt's writer, and prints before the last line
// "writers: own-1core N, own-all M, qt Q pages/s".
// The last line is always "layout+pdf: N pages/s" for the engine.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/error.h"
#include "platform/db/memorytable.h"
#include "platform/report/connection.h"
#include "platform/report/engine.h"
#include "platform/output/output.h"
#include "platform/output/pdf.h"
#include "platform/settings/settings.h"

namespace {

// ---------------------------------------------------------------- data

// xorshift64: the same rows on every platform and standard library.
struct Rng {
    // The state must never become zero: shifts and xors of zero give zero, so the sequence would
    // stay there. A nonzero start is enough, because the step cannot turn a nonzero state into
    // zero.
    uint64_t s = 0x9E3779B97F4A7C15ull;
    // Steps the 64-bit state with three shift-xors and returns its bits 16 to 47. One call is one
    // draw, so an added or removed draw shifts the data generated after it.
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    // Both ends are included: range(1, 3) takes next() % 3, which is 0 to 2, and adds 1. hi must
    // not be below lo, since hi - lo + 1 is the divisor.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
    // N is deduced from the array itself, so the index stays in bounds when words are added to or
    // removed from a table.
    template <size_t N> const char *pick(const char *const (&a)[N]) { return a[next() % N]; }
};

// Changing this table changes the width of the memos, and with it the line counts and page counts.
// Figures from before and after such a change are not comparable.
const char *const kWords[] = {
    "заявление", "относно", "издаване", "на", "удостоверение", "за", "наследници", "лице", "починало", "през",
    "година", "искане", "копие", "от", "акт", "граждански", "брак", "жалба", "срещу", "решение", "общинския",
    "съвет", "по", "повод", "промяна", "постоянен", "адрес", "справка", "съдебно", "дело", "преписка",
    "регистрация", "имот", "данъчна", "оценка", "разрешение", "строеж", "становище", "комисия", "протокол",
    "заседание", "предложение", "уведомление", "във", "връзка", "с", "писмо", "изх.", "№", "и", "приложения"};
const char *const kFirst[] = {"Иван", "Мария", "Георги", "Елена", "Димитър", "Надежда", "Петър", "Стефка",
                              "Николай", "Росица", "Христо", "Веселина", "Александър", "Цветанка"};
const char *const kFather[] = {"Петров", "Иванова", "Георгиев", "Димитрова", "Стоянов", "Николова", "Христов",
                               "Атанасова", "Тодоров", "Василева"};
const char *const kLast[] = {"Петров", "Иванова", "Георгиев", "Димитрова", "Стоянов", "Николова", "Христов",
                             "Атанасова", "Тодоров", "Василева", "Костадинов", "Пенчева"};
const char *const kStatus[] = {"приключена", "в срок", "просрочена", "изпратена", "архивирана"};
const char *const kActions[] = {"Насочена към отдел „Гражданска регистрация“", "Върната за допълване",
                                "Изпратен отговор до заявителя", "Насочена към дирекция „Правна“",
                                "Резолюция на секретаря", "Приложена към преписка", "Изпратена по компетентност"};

// id runs from 1 upwards and is the key that Move::regId refers to.
struct Entry {
    int id;
    QString nomer, date, podatel, otnosno, status;
};
struct Move {
    int regId;
    QString date, action, clerk;
};
// The form in which the hand-written side holds the rows; the engine side fills its tables
// straight from the generator instead.
struct Data {
    std::vector<Entry> entries;
    std::vector<Move> moves; // ordered by entry
};

// Counts 28 days to a month and 336 to a year, so no impossible date can arise. Day 0 gives
// 01.01.2020; day 340 gives 340 % 28 + 1 = 5, month 12 % 12 + 1 = 1 and year 2020 + 1, so
// 05.01.2021.
QString dateOf(int day) {
    return QString::asprintf("%02d.%02d.%04d", day % 28 + 1, (day / 28) % 12 + 1, 2020 + day / 336);
}

QString person(Rng &r) {
    return QString::fromUtf8(r.pick(kFirst)) + u' ' + QString::fromUtf8(r.pick(kFather)) + u' ' +
           QString::fromUtf8(r.pick(kLast));
}

// Hands each entry, then its movements, to the callers as they are made, so
// a table can be filled without the whole data set held twice.
template <class OnEntry, class OnMove> void generate(int rows, OnEntry onEntry, OnMove onMove) {
    // A fresh generator per call restarts from the fixed seed, which is how two child processes
    // come to the same rows without exchanging any.
    Rng r;
    for (int i = 0; i < rows; ++i) {
        Entry e;
        // Ids ascend without gaps. HandReport::paginate relies on the ascending order when it
        // matches movements to entries.
        e.id = i + 1;
        // Pads the number to six digits with zeros, so the first entry becomes 94-00-000001.
        e.nomer = QStringLiteral("94-00-%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        // Twelve consecutive entries share a date: i = 0 to 11 fall on day 0, i = 12 starts day 1.
        const int day = i / 12;
        e.date = dateOf(day);
        e.podatel = person(r);
        // Mostly one line; the rest two to four lines at the memo's width.
        const int words = r.range(0, 9) < 4 ? r.range(2, 5) : r.range(6, 24);
        QString memo;
        for (int w = 0; w < words; ++w) {
            if (w) memo += u' ';
            memo += QString::fromUtf8(r.pick(kWords));
        }
        e.otnosno = memo;
        e.status = QString::fromUtf8(r.pick(kStatus));
        const int moves = r.range(1, 3);
        // The movements are built while the entry is still intact and handed over after it, so a
        // receiver sees the parent row before its details.
        std::vector<Move> ms;
        // Successive movements of an entry are dated one day apart, starting on the entry's own
        // date. The braced initialiser evaluates left to right, so the action is drawn before the
        // clerk's name.
        for (int m = 0; m < moves; ++m)
            ms.push_back({e.id, dateOf(day + m), QString::fromUtf8(r.pick(kActions)), person(r)});
        onEntry(std::move(e));
        for (Move &m : ms) onMove(std::move(m));
    }
}

// Collects the rows of the callback version into two vectors, which keeps both sides on one
// sequence of draws.
Data generate(int rows) {
    Data d;
    d.entries.reserve(size_t(rows));
    // One to three movements per entry average two, so this is the expected size; the vector still
    // grows if the draws come out higher.
    d.moves.reserve(size_t(rows) * 2);
    generate(
        rows, [&](Entry &&e) { d.entries.push_back(std::move(e)); }, [&](Move &&m) { d.moves.push_back(std::move(m)); });
    return d;
}

// The engine receives this text as the Office parameter and the hand-written side draws it
// directly. The title below is different: the template carries its own literal copy, so both have
// to be changed together.
const QString kOffice = QStringLiteral("Община Примерна — деловодство");
const QString kTitle = QStringLiteral("РЕГИСТЪР НА ВХОДЯЩАТА КОРЕСПОНДЕНЦИЯ");

// ---------------------------------------------------------------- the template

// Body region: x 15, y 30, 180 x 250 mm; footer region below it.
const char *const kTemplate = R"TPL(template bench_register
  paper code=9
  params Office
  dataview Reg connection=cReg
    field ID type=integer
    field NOMER type=text size=20
    field DATA type=text size=10
    field PODATEL type=text size=60
    field OTNOSNO type=memo
    field STATUS type=text size=20
  dataview Dvij connection=cDvij
    field REG_ID type=integer
    field DATA type=text size=10
    field DEISTVIE type=text size=80
    field SLUJITEL type=text size=60
  page Page1
    text Title left=15 top=10 width=180 text="РЕГИСТЪР НА ВХОДЯЩАТА КОРЕСПОНДЕНЦИЯ" size=14 bold=yes align=center
    datatext OfficeName left=15 top=17 width=180 expr="Param.Office" size=10 align=center
    hline RuleTop left=15 top=24 width=180
    hline RuleBottom left=15 top=282 width=180
    vline RuleLeft left=15 top=24 height=258
    vline RuleRight left=195 top=24 height=258
    region Body left=15 top=30 width=180 height=250
      band Head height=6 controller=Master role=header occasions=first,newpage
        text HNo left=0 top=0.5 width=22 text="Рег. №" size=8 bold=yes
        text HDate left=23 top=0.5 width=18 text="Дата" size=8 bold=yes
        text HFrom left=42 top=0.5 width=45 text="Подател" size=8 bold=yes
        text HAbout left=88 top=0.5 width=70 text="Относно" size=8 bold=yes
        text HState left=160 top=0.5 width=20 text="Състояние" size=8 bold=yes align=right
        hline HRule left=0 top=5.5 width=180
      band Master height=5 data=Reg
        hline MRule left=0 top=0 width=180
        datatext MNo left=0 top=0.5 width=22 expr="NOMER" size=8
        datatext MDate left=23 top=0.5 width=18 expr="DATA" size=8
        datatext MFrom left=42 top=0.5 width=45 expr="PODATEL" size=8 truncate=yes
        datamemo MAbout left=88 top=0.5 width=70 height=4 expr="OTNOSNO" size=8
        datatext MState left=160 top=0.5 width=20 expr="STATUS" size=8 align=right
      band Moves height=4 data=Dvij controller=Master role=detail masterkey=ID detailkey=REG_ID
        datatext DDate left=23 top=0.3 width=18 expr="DATA" size=7 italic=yes
        datatext DAction left=42 top=0.3 width=100 expr="DEISTVIE" size=7 italic=yes
        datatext DClerk left=142 top=0.3 width=38 expr="SLUJITEL" size=7 italic=yes align=right
    region Foot left=15 top=283 width=180 height=8
      band Footer height=6
        text FName left=0 top=1 width=60 text="Printara — регистър" size=7
        datatext FPage left=0 top=1 width=180 expr="'Страница ' + Report.CurrentPage + ' / ' + Report.TotalPages" size=8 align=center
)TPL";

// ---------------------------------------------------------------- measuring

struct Mem {
    // Kilobytes. Both stay zero when the status file cannot be opened.
    long hwmKb = 0, rssKb = 0;
};

// Reads the peak (VmHWM) and the present (VmRSS) resident size from Linux's proc file system. The
// peak covers the whole life of the process, including the time before the clock started.
Mem memNow() {
    Mem m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return m;
    // The file is read in one go because proc files report a size of zero, which makes loops based
    // on the size or end of file unreliable.
    for (const QByteArray &line : f.readAll().split('\n')) {
        // Six characters is the length of either label. From "VmHWM:   123456 kB" the rest is
        // trimmed to "123456 kB" and the part before the space is taken; a missing number becomes
        // 0.
        if (line.startsWith("VmHWM:")) m.hwmKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        else if (line.startsWith("VmRSS:")) m.rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return m;
}

// What one phase measured. It crosses the process boundary as the RESULT line, printed by
// childMain and parsed by runChild, so a new field has to be added in both places.
struct PhaseResult {
    long pages = 0;
    // Both come from one running timer, so totalSec includes layoutSec and the PDF time is their
    // difference.
    double layoutSec = 0, totalSec = 0;
    // hwmKb is the peak read after the timed work, baseKb the resident size just before the clock
    // started.
    long hwmKb = 0, baseKb = 0;
    qint64 pdfBytes = 0;
    // What the display list and the rows hold at the peak (engine side only).
    size_t primBytes = 0, textBytes = 0, glyphBytes = 0, rowBytes = 0, tableRows = 0;
};

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }
// A duration of zero yields a rate of 0 rather than a division by zero.
double rate(long pages, double sec) { return sec > 0 ? double(pages) / sec : 0; }

// ---------------------------------------------------------------- the engine side

struct WriterRates {
    double own1 = 0, ownAll = 0, qt = 0; // pages/s, best of the rounds
    qint64 ownBytes = 0, qtBytes = 0;
    double layoutSec = 0;
    long pages = 0;
};

// The three writers on the one display list, best of three rounds each; the
// writer on all cores, whose round lasts a few milliseconds at the default
// size and is the most disturbed by other work on the machine, of seven.
WriterRates compareWriters(const pr::report::Document &doc, const QString &dir) {
    using namespace pr::report::output;
    WriterRates w;
    w.pages = long(doc.pages.size());
    // Runs the writer several times and turns the shortest time into pages per second. The minimum
    // is used because other work on the machine can only lengthen a round.
    const auto best = [&](auto write, int rounds = 3) {
        // Larger than any real duration, so the first round replaces it.
        double b = 1e30;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            write();
            b = std::min(b, seconds(t));
        }
        return rate(w.pages, b);
    };
    const QString own = dir + QStringLiteral("/own.pdf"), qt = dir + QStringLiteral("/qt.pdf");
    // This call and the next differ in the last option, 1 for a single core and 0 for all of them,
    // and in the number of rounds. Both overwrite the same file.
    w.own1 = best([&] { writePdf(doc, own, pdf::Options{false, 6, 1}); });
    w.ownAll = best([&] { writePdf(doc, own, pdf::Options{false, 6, 0}); }, 7);
    w.qt = best([&] { writeQtPdf(doc, qt, false); });
    // The size of the file left by the last all-cores round, since that call wrote own.pdf last.
    w.ownBytes = QFileInfo(own).size();
    w.qtBytes = QFileInfo(qt).size();
    return w;
}

// Carries the writer comparison from runEngine to childMain alongside the PhaseResult. It lives in
// the child process and stays zero unless runEngine was called with writers set.
WriterRates g_writers;

// Builds the tables, lays the report out and, if asked, writes the PDF. With writers set, pdfPath
// must be given even though the comparison uses other file names, because its directory is where
// those files go.
PhaseResult runEngine(int rows, bool pdf, const QString &pdfPath, bool writers = false) {
    using namespace pr;
    // The field names here and in the second table have to match the fields of the template's
    // dataviews Reg and Dvij, which name them in their expressions and in masterkey and detailkey.
    auto reg = std::make_unique<db::MemoryTable>(
        "tblReg", std::vector<db::MemoryTable::FieldDef>{{"ID", db::FieldType::Integer, 0},
                                                         {"NOMER", db::FieldType::Text, 20},
                                                         {"DATA", db::FieldType::Text, 10},
                                                         {"PODATEL", db::FieldType::Text, 60},
                                                         {"OTNOSNO", db::FieldType::Memo, 0},
                                                         {"STATUS", db::FieldType::Text, 20}});
    auto dvij = std::make_unique<db::MemoryTable>(
        "tblDvij", std::vector<db::MemoryTable::FieldDef>{{"REG_ID", db::FieldType::Integer, 0},
                                                          {"DATA", db::FieldType::Text, 10},
                                                          {"DEISTVIE", db::FieldType::Text, 80},
                                                          {"SLUJITEL", db::FieldType::Text, 60}});
    generate(
        rows,
        [&](Entry &&e) {
            reg->append();
            reg->setField("ID", e.id);
            reg->setField("NOMER", e.nomer);
            reg->setField("DATA", e.date);
            reg->setField("PODATEL", e.podatel);
            reg->setField("OTNOSNO", e.otnosno);
            reg->setField("STATUS", e.status);
            reg->post();
        },
        [&](Move &&m) {
            dvij->append();
            dvij->setField("REG_ID", m.regId);
            dvij->setField("DATA", m.date);
            dvij->setField("DEISTVIE", m.action);
            dvij->setField("SLUJITEL", m.clerk);
            dvij->post();
        });
    // The connections hold raw pointers to the tables, and the lambda below captures the
    // connections by reference. Declaring tables, connections, engine and project in this order
    // destroys them in reverse, so nothing outlives what it points to.
    report::DataSetConnection cReg("cReg", reg.get()), cDvij("cDvij", dvij.get());
    report::EngineSystem engine;
    engine.defaultDestination = report::Destination::File;
    engine.showStatus = false;
    report::ReportProject project("rpRegister", &engine, "bench_register");
    // Resolves the connection names written in the template, ignoring case; an unknown name gives
    // a null pointer.
    project.findConnection = [&](const QString &n) -> report::DataConnection * {
        if (n.compare(u"cReg", Qt::CaseInsensitive) == 0) return &cReg;
        if (n.compare(u"cDvij", Qt::CaseInsensitive) == 0) return &cDvij;
        return nullptr;
    };
    project.setTemplateSource(QString::fromUtf8(kTemplate), QStringLiteral("bench_register.tpl"));
    // Supplies the value the template prints through Param.Office.
    project.setParam("Office", kOffice);
    project.open();

    PhaseResult res;
    // Taken after the tables are filled and the project is opened, so the rows and the template
    // count as memory held before the run, and preparing them is not timed.
    res.baseKb = memNow().rssKb;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<report::Document> doc = project.layout();
    // The timer keeps running from here, so totalSec below covers layout and PDF together, and
    // also the short footprint queries in between.
    res.layoutSec = seconds(t);
    res.pages = long(doc->pages.size());
    const report::Document::Footprint fp = doc->footprint();
    res.primBytes = fp.primitives;
    res.textBytes = fp.texts;
    res.glyphBytes = fp.glyphRuns;
    // Both tables together, so that bytes per row can be worked out over register and movement
    // rows alike.
    res.rowBytes = reg->rows().bytes() + dvij->rows().bytes();
    res.tableRows = size_t(reg->rows().rows() + dvij->rows().rows());
    if (pdf) {
        report::output::writePdf(*doc, pdfPath, false);
        res.pdfBytes = QFileInfo(pdfPath).size();
    }
    res.totalSec = seconds(t);
    // Read before the writer comparison, whose repeated writing would otherwise raise the peak
    // reported for this phase.
    res.hwmKb = memNow().hwmKb;
    if (writers) g_writers = compareWriters(*doc, QFileInfo(pdfPath).absolutePath());
    return res;
}

// ---------------------------------------------------------------- the hand-written side

// The same content drawn straight from the rows: measured with the fonts'
// metrics at the PDF writer's resolution, word-wrapped, paginated, then drawn.
class HandReport {
public:
    // Used for the measuring device and for the PDF writer. The two must agree, or text would be
    // measured at one size and drawn at another.
    static constexpr double kDpi = 1200;
    // About 47.24, so the 180 mm body width is roughly 8504 units.
    static constexpr double kDot = kDpi / 25.4; // device units per mm

    // Keeps a reference to the data, which must outlive this object. The one-pixel image is never
    // drawn on; it only lends its resolution to the font metrics.
    explicit HandReport(const Data &d) : d_(d), dev_(1, 1, QImage::Format_RGB32) {
        // Images state resolution per metre: 1200 / 0.0254 is 47244.09, rounded to 47244. It has
        // to be set before the fonts are made, because their metrics read it from the device.
        const int dpm = int(kDpi / 0.0254 + 0.5);
        dev_.setDotsPerMeterX(dpm);
        dev_.setDotsPerMeterY(dpm);
        // Sizes and styles repeat those in the template: 14 bold for the title, 8 for the data, 7
        // italic for the movements, and so on. A change there needs the same change here.
        title_ = make(14, true, false);
        office_ = make(10, false, false);
        head_ = make(8, true, false);
        data_ = make(8, false, false);
        move_ = make(7, false, true);
        small_ = make(7, false, false);
    }

    // Pass 1: wrap every memo and decide the sheets. Returns the sheet count.
    long paginate() {
        // Starts over with one empty line list per entry. wrap appends to its output, so a second
        // call without this reset would double the lines.
        lines_.assign(d_.entries.size(), {});
        pages_.clear();
        // The first sheet exists before any row is placed, so an empty register still counts as
        // one page.
        pages_.emplace_back();
        const double room = kBodyH;
        double y = kHeadH;
        // Runs through the movements once for the whole register and is not reset per entry.
        size_t m = 0;
        // Puts a row at the current height, or on a new sheet if it does not fit; a row is not
        // split. With y = 246 a 4 mm movement ends at exactly 250 and stays, with y = 246.5 it
        // moves to the next sheet at y = 6. The small tolerance absorbs rounding from the repeated
        // additions.
        auto place = [&](Item it, double h) {
            if (y + h > room + 1e-6) {
                pages_.emplace_back();
                y = kHeadH; // the column header repeats on each sheet
            }
            it.y = float(y);
            pages_.back().push_back(it);
            y += h;
        };
        const double extraLine = data_.lh;
        for (size_t i = 0; i < d_.entries.size(); ++i) {
            const Entry &e = d_.entries[i];
            wrap(e.otnosno, 70, lines_[i]);
            // The master row grows by whatever the memo needs beyond its 4 mm box. With lines of
            // 3.2 mm, one line leaves the row at 5 mm, while three take 9.6, which is 5.6 too
            // much, and make it 10.6.
            const double h = kMasterH + std::max(0.0, double(lines_[i].size()) * extraLine - kMemoH);
            place({0, uint32_t(i), 0}, h);
            // Passes over movements that belong to earlier ids; the next loop takes those of this
            // entry. This merge works only while entries and movements are both in ascending id
            // order.
            for (; m < d_.moves.size() && d_.moves[m].regId < e.id; ++m) {}
            for (; m < d_.moves.size() && d_.moves[m].regId == e.id; ++m) place({1, uint32_t(m), 0}, kMoveH);
        }
        return long(pages_.size());
    }

    // Pass 2, to be called after paginate, whose sheets and wrapped lines it draws without
    // measuring the layout again. The sheet total for the footer is known from the start for the
    // same reason.
    void draw(QPdfWriter &writer) {
        QPainter p(&writer);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // A cosmetic pen of width 0 gives the thinnest line the device draws, whatever the
        // resolution.
        QPen pen(Qt::black);
        pen.setWidth(0);
        pen.setCosmetic(true);
        p.setPen(pen);
        const int total = int(pages_.size());
        const QString totalText = QString::number(total);
        for (int s = 0; s < total; ++s) {
            // Starting the painter already opens the first page; asking for one there would leave
            // a blank sheet in front.
            if (s) writer.newPage();
            // page heading and rules
            text(p, title_, kTitle, 15, 10, 180, Qt::AlignHCenter);
            text(p, office_, kOffice, 15, 17, 180, Qt::AlignHCenter);
            hline(p, 15, 24, 180);
            hline(p, 15, 282, 180);
            vline(p, 15, 24, 258);
            vline(p, 195, 24, 258);
            // column header
            const double bx = 15, by = 30;
            text(p, head_, QStringLiteral("Рег. №"), bx, by + 0.5, 22);
            text(p, head_, QStringLiteral("Дата"), bx + 23, by + 0.5, 18);
            text(p, head_, QStringLiteral("Подател"), bx + 42, by + 0.5, 45);
            text(p, head_, QStringLiteral("Относно"), bx + 88, by + 0.5, 70);
            text(p, head_, QStringLiteral("Състояние"), bx + 160, by + 0.5, 20, Qt::AlignRight);
            hline(p, bx, by + 5.5, 180);
            // The items already carry their heights on the sheet, so this loop makes no page
            // decisions.
            for (const Item &it : pages_[size_t(s)]) {
                const double y = by + it.y;
                if (it.kind == 0) {
                    const Entry &e = d_.entries[it.index];
                    hline(p, bx, y, 180);
                    text(p, data_, e.nomer, bx, y + 0.5, 22);
                    text(p, data_, e.date, bx + 23, y + 0.5, 18);
                    // The one cut-off column, matching truncate=yes on the template's MFrom.
                    clipped(p, data_, e.podatel, bx + 42, y + 0.5, 45);
                    const std::vector<QString> &ls = lines_[it.index];
                    // Steps by the same line height that paginate used to size the row, so the
                    // lines fill the space reserved for them.
                    for (size_t k = 0; k < ls.size(); ++k) text(p, data_, ls[k], bx + 88, y + 0.5 + double(k) * data_.lh, 70);
                    text(p, data_, e.status, bx + 160, y + 0.5, 20, Qt::AlignRight);
                } else {
                    const Move &mv = d_.moves[it.index];
                    text(p, move_, mv.date, bx + 23, y + 0.3, 18);
                    text(p, move_, mv.action, bx + 42, y + 0.3, 100);
                    text(p, move_, mv.clerk, bx + 142, y + 0.3, 38, Qt::AlignRight);
                }
            }
            // footer
            text(p, small_, QStringLiteral("Printara — регистър"), 15, 284, 60);
            // 284 is the template's Foot region at 283 plus the text's top of 1. The label on the
            // left and the centred page number share this height.
            text(p, data_, QStringLiteral("Страница ") + QString::number(s + 1) + QStringLiteral(" / ") + totalText, 15,
                 284, 180, Qt::AlignHCenter);
        }
        p.end();
    }

private:
    struct Font {
        QFont font;
        // Optional because QFontMetricsF has no default constructor, while the Font members exist
        // before the constructor body assigns them.
        std::optional<QFontMetricsF> fm;
        double ascent = 0, lh = 0; // mm
    };
    struct Item {
        // Selects the vector that index refers to: d_.entries for 0, d_.moves for 1.
        uint8_t kind; // 0 entry, 1 move
        uint32_t index;
        float y;      // from the top of the body region, mm
    };
    // Heights in mm copied from the template: Body region, Head band, Master band, MAbout memo and
    // Moves band. If they drift apart, the two sides paginate differently and main prints a
    // warning.
    static constexpr double kBodyH = 250, kHeadH = 6, kMasterH = 5, kMemoH = 4, kMoveH = 4;

    // The metrics come out in units of the measuring device and are divided by kDot to give mm.
    // The font itself is set in points, so the painter scales it to the writer's resolution, which
    // is the same.
    Font make(double pt, bool bold, bool italic) {
        Font f;
        f.font = QFont(QStringLiteral("Liberation Sans"));
        f.font.setPointSizeF(pt);
        f.font.setBold(bold);
        f.font.setItalic(italic);
        // Without hinting, glyph widths are not fitted to a pixel grid.
        f.font.setHintingPreference(QFont::PreferNoHinting);
        f.fm.emplace(f.font, &dev_);
        f.ascent = f.fm->ascent() / kDot;
        f.lh = f.fm->lineSpacing() / kDot;
        return f;
    }
    double width(const Font &f, const QString &s) const { return f.fm->horizontalAdvance(s) / kDot; }

    // Greedy wrapping by word, appending to out. At a width of 70 mm, with 60 mm used and a 0.8 mm
    // space, a 9 mm word still fits at 69.8 and a 10 mm word starts a new line. A word wider than
    // w gets a line to itself unbroken, and an empty text adds no line.
    void wrap(const QString &s, double w, std::vector<QString> &out) const {
        const double space = width(data_, QStringLiteral(" "));
        QString line;
        // The width is summed from the words and spaces, so the growing line need not be measured
        // again for each word.
        double lw = 0;
        for (const QString &word : s.split(u' ', Qt::SkipEmptyParts)) {
            const double ww = width(data_, word);
            if (line.isEmpty()) {
                line = word;
                lw = ww;
            } else if (lw + space + ww <= w + 1e-6) {
                line += u' ';
                line += word;
                lw += space + ww;
            } else {
                out.push_back(line);
                line = word;
                lw = ww;
            }
        }
        if (!line.isEmpty()) out.push_back(line);
    }

    // x, y and w are in mm and y is the top of the text. The painter expects the baseline, hence
    // the added ascent.
    void text(QPainter &p, const Font &f, const QString &s, double x, double y, double w, int align = Qt::AlignLeft) {
        if (s.isEmpty()) return;
        if (align != Qt::AlignLeft) {
            const double sw = width(f, s);
            // Text 12 mm wide in a 20 mm box moves right by 8 when right-aligned and by 4 when
            // centred.
            x += align == Qt::AlignRight ? w - sw : (w - sw) / 2;
        }
        // Skips setting a font that is already active. Comparing addresses is enough because the
        // fonts are members that stay in place.
        if (&f != current_) {
            p.setFont(f.font);
            current_ = &f;
        }
        p.drawText(QPointF(x * kDot, (y + f.ascent) * kDot), s);
    }
    // Text that fits takes the plain path and avoids the save, clip and restore around the rest.
    void clipped(QPainter &p, const Font &f, const QString &s, double x, double y, double w) {
        if (width(f, s) <= w) {
            text(p, f, s, x, y, w);
            return;
        }
        p.save();
        // Starts one line above the text and is three lines high, so the cut falls at the sides
        // and not through ascenders or descenders.
        p.setClipRect(QRectF(x * kDot, (y - f.lh) * kDot, w * kDot, 3 * f.lh * kDot), Qt::IntersectClip);
        text(p, f, s, x, y, w);
        p.restore();
        // restore brings back the font from before save, which may not be the one current_ names.
        // Clearing it makes the next text call set its font again.
        current_ = nullptr;
    }
    static void hline(QPainter &p, double x, double y, double w) { p.drawLine(QPointF(x * kDot, y * kDot), QPointF((x + w) * kDot, y * kDot)); }
    static void vline(QPainter &p, double x, double y, double h) { p.drawLine(QPointF(x * kDot, y * kDot), QPointF(x * kDot, (y + h) * kDot)); }

    const Data &d_;
    QImage dev_;
    Font title_, office_, head_, data_, move_, small_;
    const Font *current_ = nullptr;
    std::vector<std::vector<QString>> lines_;
    std::vector<std::vector<Item>> pages_;
};

// The hand-written counterpart of runEngine, with the clock and memory readings at matching
// points: data and fonts are ready before the clock starts.
PhaseResult runHand(int rows, bool pdf, const QString &pdfPath) {
    const Data d = generate(rows);
    HandReport rep(d);
    PhaseResult res;
    res.baseKb = memNow().rssKb;
    QElapsedTimer t;
    t.start();
    res.pages = rep.paginate();
    res.layoutSec = seconds(t);
    if (pdf) {
        QFile file(pdfPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw pr::Error("cannot create " + pdfPath);
        QPdfWriter writer(&file);
        // Must equal the resolution the metrics were taken at, since the drawing coordinates are
        // in these units.
        writer.setResolution(int(HandReport::kDpi));
        writer.setTitle(QStringLiteral("bench_register"));
        writer.setCreator(QStringLiteral("engine_bench"));
        // Zero margins put the painter's origin at the corner of the sheet, so the template's
        // paper coordinates apply unchanged.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        rep.draw(writer);
        // Closing flushes buffered output, so the size read next is complete and the last write is
        // part of the measured time.
        file.close();
        res.pdfBytes = QFileInfo(pdfPath).size();
    }
    res.totalSec = seconds(t);
    res.hwmKb = memNow().hwmKb;
    return res;
}

// Fonts are loaded before the clock starts, on both sides alike.
void warmFonts() {
    QImage dev(1, 1, QImage::Format_RGB32);
    QFont f(QStringLiteral("Liberation Sans"));
    // A QFont alone loads nothing yet; measuring a Cyrillic letter forces the font to be found and
    // opened.
    QFontMetricsF(f, &dev).horizontalAdvance(QStringLiteral("Ж"));
}

// ---------------------------------------------------------------- driver

int childMain(int argc, char **argv, const QString &phase, int rows, const QString &pdfPath) {
    // Without a display the child falls back to the offscreen platform. This has to happen before
    // QGuiApplication is constructed, which is when the platform plugin is chosen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pr::settings::setCurrent(pr::settings::Settings{});
    warmFonts();
    PhaseResult r;
    // The exit code tells the parent what happened: 2 for an unknown phase, 1 for an exception,
    // and 0 after the RESULT line has been printed.
    try {
        if (phase == u"engine-layout") r = runEngine(rows, false, {});
        else if (phase == u"engine-pdf") r = runEngine(rows, true, pdfPath);
        else if (phase == u"hand-layout") r = runHand(rows, false, {});
        else if (phase == u"hand-pdf") r = runHand(rows, true, pdfPath);
        else if (phase == u"writers") {
            r = runEngine(rows, true, pdfPath, true);
            const WriterRates &w = g_writers;
            // The order of the five values is the one runChild reads back by index.
            std::printf("WRITERS %.3f %.3f %.3f %lld %lld\n", w.own1, w.ownAll, w.qt, (long long)w.ownBytes,
                        (long long)w.qtBytes);
        }
        else {
            std::fprintf(stderr, "unknown phase %s\n", qPrintable(phase));
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(phase), e.what());
        return 1;
    }
    // Eleven values after the word RESULT, in the order runChild expects. The last five are zero
    // for the hand-written phases.
    std::printf("RESULT %ld %.6f %.6f %ld %ld %lld %zu %zu %zu %zu %zu\n", r.pages, r.layoutSec, r.totalSec, r.hwmKb,
                r.baseKb, (long long)r.pdfBytes, r.primBytes, r.textBytes, r.glyphBytes, r.rowBytes, r.tableRows);
    return 0;
}

// Runs this program again with --phase, waits for it and parses its output. A child that fails or
// prints no usable RESULT line gives nullopt after a message on stderr.
std::optional<PhaseResult> runChild(const QString &self, const QString &phase, int rows, const QString &pdfPath,
                                    WriterRates *writers = nullptr) {
    QProcess proc;
    // The child's error messages go straight to the terminal, while its standard output is
    // captured for parsing.
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(self, {QStringLiteral("--phase"), phase, QStringLiteral("--rows"), QString::number(rows),
                      QStringLiteral("--pdf"), pdfPath});
    // Waits without a time limit, since a long report may take any amount of time. A child that
    // could not be started also ends up here.
    if (!proc.waitForFinished(-1) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        std::fprintf(stderr, "phase %s failed\n", qPrintable(phase));
        return std::nullopt;
    }
    const QList<QByteArray> lines = proc.readAllStandardOutput().split('\n');
    // A separate pass for the WRITERS line, so its place relative to RESULT does not matter. If it
    // is absent, the caller's rates keep their zeros.
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (writers && line.startsWith("WRITERS ") && f.size() >= 6) {
            writers->own1 = f[1].toDouble();
            writers->ownAll = f[2].toDouble();
            writers->qt = f[3].toDouble();
            writers->ownBytes = f[4].toLongLong();
            writers->qtBytes = f[5].toLongLong();
        }
    }
    for (const QByteArray &line : lines) {
        if (!line.startsWith("RESULT ")) continue;
        const QList<QByteArray> f = line.split(' ');
        // The word and six values are required; the five footprint values further down are
        // optional and stay zero when missing.
        if (f.size() < 7) break;
        PhaseResult r;
        r.pages = f[1].toLong();
        r.layoutSec = f[2].toDouble();
        r.totalSec = f[3].toDouble();
        r.hwmKb = f[4].toLong();
        r.baseKb = f[5].toLong();
        r.pdfBytes = f[6].toLongLong();
        if (f.size() >= 12) {
            r.primBytes = f[7].toULongLong();
            r.textBytes = f[8].toULongLong();
            r.glyphBytes = f[9].toULongLong();
            r.rowBytes = f[10].toULongLong();
            r.tableRows = f[11].toULongLong();
        }
        return r;
    }
    std::fprintf(stderr, "phase %s gave no result\n", qPrintable(phase));
    return std::nullopt;
}

// Prints one line of the table, turning kilobytes and bytes into MB. Where no peak could be read,
// the column for the phase's own memory shows 0, and a peak below the starting size is also shown
// as 0.
void row(const char *side, const char *what, long pages, double sec, long hwmKb, long baseKb, qint64 pdfBytes) {
    // "own": the peak above what the process held before the clock started (Qt, fonts, the rows).
    const double own = hwmKb > 0 ? std::max(0L, hwmKb - baseKb) / 1024.0 : 0;
    std::printf("%-13s %-11s %7ld %9.3f %10.0f %9.1f %9.1f %9.1f %9.1f\n", side, what, pages, sec, rate(pages, sec),
                hwmKb / 1024.0, baseKb / 1024.0, own, pdfBytes / 1048576.0);
}

// Leaves out --phase and --pdf, which runChild passes to the children.
void usage() {
    std::fprintf(stderr,
                 "usage: engine_bench [--rows N] [--out DIR] [--engine-only]\n"
                 "  --rows N       register entries (default 2000; 1-3 movement rows each)\n"
                 "  --out DIR      keep the PDFs there (engine.pdf, hand.pdf)\n"
                 "  --engine-only  only the engine, layout + PDF (e.g. peak memory of a 13,000-page report)\n");
}

} // namespace

// Plays two roles: started with --phase it measures that one phase as a child, otherwise it is the
// driver that launches the children and prints the table.
int main(int argc, char **argv) {
    int rows = 2000;
    QString phase, pdfPath, outDir;
    bool engineOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and advances i past it. An option at the
        // end of the line without a value ends the program with code 2.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--rows") rows = std::atoi(value());
        else if (a == "--phase") phase = QString::fromLocal8Bit(value());
        else if (a == "--pdf") pdfPath = QString::fromLocal8Bit(value());
        else if (a == "--out") outDir = QString::fromLocal8Bit(value());
        else if (a == "--engine-only") engineOnly = true;
        else {
            usage();
            return 2;
        }
    }
    // Also catches a --rows value that is not a number, which atoi turns into 0.
    if (rows <= 0) {
        usage();
        return 2;
    }
    // Branches off before the QCoreApplication below is created, because childMain makes a
    // QGuiApplication and a process may hold one application object.
    if (!phase.isEmpty()) return childMain(argc, argv, phase, rows, pdfPath);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    // Removed with its contents when main returns, so the PDFs survive only if --out names a
    // directory.
    QTemporaryDir tmp;
    const QString dir = outDir.isEmpty() ? tmp.path() : outDir;
    if (!outDir.isEmpty()) QDir().mkpath(outDir);
    const QString enginePdf = dir + QStringLiteral("/engine.pdf"), handPdf = dir + QStringLiteral("/hand.pdf");

    std::printf("engine_bench: %d register entries, A4, one process per phase\n", rows);
    std::printf("%-13s %-11s %7s %9s %10s %9s %9s %9s %9s\n", "side", "phase", "pages", "seconds", "pages/s", "peak MB",
                "before MB", "own MB", "PDF MB");
    if (engineOnly) {
        auto e = runChild(self, QStringLiteral("engine-pdf"), rows, enginePdf);
        if (!e) return 1;
        row("engine", "layout+pdf", e->pages, e->totalSec, e->hwmKb, e->baseKb, e->pdfBytes);
        std::printf("  (layout %.3f s = %.0f pages/s, PDF %.3f s)\n", e->layoutSec, rate(e->pages, e->layoutSec),
                    e->totalSec - e->layoutSec);
        std::printf("peak memory: %.1f MB for %ld pages (%.1f MB above the rows and Qt)\n", e->hwmKb / 1024.0, e->pages,
                    std::max(0L, e->hwmKb - e->baseKb) / 1024.0);
        // At least 1, so the per-page figures below never divide by zero.
        const double pages = double(std::max(1L, e->pages));
        std::printf("held: primitives %.0f, texts %.0f, glyph runs %.0f bytes/page; rows %.1f MB (%.1f bytes/row of %zu, "
                    "%.1f bytes/entry)\n",
                    double(e->primBytes) / pages, double(e->textBytes) / pages, double(e->glyphBytes) / pages,
                    double(e->rowBytes) / 1048576.0, double(e->rowBytes) / double(std::max<size_t>(1, e->tableRows)),
                    e->tableRows, double(e->rowBytes) / rows);
        // Rounded down, so the printed figure is not higher than the measured one.
        std::printf("layout+pdf: %.0f pages/s\n", std::floor(rate(e->pages, e->totalSec)));
        return 0;
    }

    // The phases run one after another, as runChild waits for its process, so they do not compete
    // for cores or memory.
    auto el = runChild(self, QStringLiteral("engine-layout"), rows, {});
    auto hl = runChild(self, QStringLiteral("hand-layout"), rows, {});
    auto ep = runChild(self, QStringLiteral("engine-pdf"), rows, enginePdf);
    auto hp = runChild(self, QStringLiteral("hand-pdf"), rows, handPdf);
    WriterRates w;
    // Besides writers.pdf this phase leaves own.pdf and qt.pdf in the same directory, written by
    // compareWriters.
    auto wr = runChild(self, QStringLiteral("writers"), rows, dir + QStringLiteral("/writers.pdf"), &w);
    // Checked after all five have run, so one call reports every phase that failed.
    if (!el || !hl || !ep || !hp || !wr) return 1;
    row("engine", "layout", el->pages, el->layoutSec, el->hwmKb, el->baseKb, 0);
    row("hand-written", "layout", hl->pages, hl->layoutSec, hl->hwmKb, hl->baseKb, 0);
    row("engine", "layout+pdf", ep->pages, ep->totalSec, ep->hwmKb, ep->baseKb, ep->pdfBytes);
    row("hand-written", "layout+pdf", hp->pages, hp->totalSec, hp->hwmKb, hp->baseKb, hp->pdfBytes);
    std::printf("  (engine layout+pdf: layout %.3f s, PDF %.3f s)\n", ep->layoutSec, ep->totalSec - ep->layoutSec);
    // The speeds are per page, so they compare fairly only when both sides produce the same
    // sheets.
    if (ep->pages != hp->pages)
        std::printf("warning: the sides paginated differently (engine %ld, hand-written %ld pages)\n", ep->pages, hp->pages);
    // Above 1 the engine is faster. The tiny lower bound avoids dividing by a rate of 0.
    const double rl = rate(el->pages, el->layoutSec) / std::max(1e-9, rate(hl->pages, hl->layoutSec));
    const double rp = rate(ep->pages, ep->totalSec) / std::max(1e-9, rate(hp->pages, hp->totalSec));
    std::printf("ratio engine/hand-written (pages/s): layout %.2f, layout+pdf %.2f\n", rl, rp);
    // Scales this run linearly: if 2000 entries gave 500 pages, 13000 * 2000 / 500 suggests 52000
    // entries.
    if (ep->pages > 0)
        std::printf("about %ld entries make 13,000 pages: engine_bench --engine-only --rows %ld\n",
                    long(std::ceil(13000.0 * rows / double(ep->pages))), long(std::ceil(13000.0 * rows / double(ep->pages))));
    // The size difference is relative to Qt's file: 900 bytes against 1000 prints as -10.0 %.
    std::printf("writers on one display list (best of 3, all cores of 7): own %.2fx qt on one core, all cores %.2fx one core "
                "(%u cores); PDF %lld bytes own, %lld qt (%+.1f %%)\n",
                w.own1 / std::max(1e-9, w.qt), w.ownAll / std::max(1e-9, w.own1), std::thread::hardware_concurrency(),
                (long long)w.ownBytes, (long long)w.qtBytes,
                w.qtBytes > 0 ? 100.0 * double(w.ownBytes - w.qtBytes) / double(w.qtBytes) : 0.0);
    std::printf("writers: own-1core %.0f, own-all %.0f, qt %.0f pages/s\n", w.own1, w.ownAll, w.qt);
    // Uses the engine-pdf phase, not the extra layout and PDF run inside the writers phase.
    std::printf("layout+pdf: %.0f pages/s\n", std::floor(rate(ep->pages, ep->totalSec)));
    return 0;
}
