// Generator of a sample registry.
//
// The registry is built in memory in one chronological pass and written in one
// transaction, so the rows depend only on the seed, the number of documents
// and "today":
//  1. registration date-times are drawn on working days of the year up to
//     today and sorted, so document ids follow registration order;
//  2. each document is either the first of a chain or a follow-up of an
//     earlier first document (doc_old_our names the first document, as the
//     processing report's chain filter expects); an answer we send closes the
//     document it answers on the day it is sent;
//  3. documents still open afterwards are closed at random, before or after
//     their due date, or left open; a few are suspended (Doc_STflag 'S');
//  4. resolutions, further correspondents, attached files and internal
//     documents are derived from the document's final state.
// The PRNG is our own (PCG32), so the same seed gives the same registry on
// every platform and library version.
#include "sample.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace pr::sample {
namespace {

// ---------------------------------------------------------------- PRNG

class Rng {
public:
    // Seeds both the start state and the increment, so two seeds differ in the sequence they
    // follow and not merely in where they start on it. The order of steps is part of the result:
    // changing it would give a different registry for the same seed.
    explicit Rng(uint32_t seed) {
        state_ = 0;
        // Widened to 64 bits before the shift so the top bit of the seed survives. The final "| 1"
        // keeps the increment odd, which the generator needs in order to run through its full
        // period.
        inc_ = (uint64_t(seed) << 1u) | 1u;
        next();
        state_ += 0x853c49e6748fea9bULL ^ uint64_t(seed);
        next();
    }
    // Advances the state and derives 32 bits from the value it had before. below() scales such a
    // number to 0 .. n-1 by multiplying and keeping the high half: 0x80000000 with n = 10 gives 5.
    // below() with n <= 0 and range() with hi <= lo return at once without calling next(), so they
    // leave the sequence where it was.
    uint32_t next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + inc_;
        const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const uint32_t rot = uint32_t(old >> 59u);
        // Rotates right by rot. The mask matters when rot is 0: the left shift would otherwise be
        // by 32, which is undefined for a 32-bit value. With the mask it is 0 and the result is
        // xorshifted itself.
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    // 0 .. n-1
    int below(int n) { return n <= 0 ? 0 : int((uint64_t(next()) * uint64_t(n)) >> 32); }
    // lo .. hi inclusive
    int range(int lo, int hi) { return hi <= lo ? lo : lo + below(hi - lo + 1); }
    // True for p of the 100 equally likely values, so 0 is never true and 100 always is. It
    // consumes one draw whatever p is; putting it behind && or ?: therefore changes how many
    // numbers later code finds already used.
    bool percent(int p) { return below(100) < p; }
    // One draw per pick whatever the length of the list. Adding, removing or moving an entry in a
    // word list leaves the number of draws alone but changes which entry a given seed selects.
    template <class T, size_t N> const T &pick(const T (&a)[N]) { return a[below(int(N))]; }
    // The vector must not be empty: below(0) returns 0 and v[0] would then be read out of bounds.
    // Callers build their candidate lists so that something is left in them.
    template <class T> const T &pick(const std::vector<T> &v) { return v[size_t(below(int(v.size())))]; }

private:
    // Both members are 64 bits wide and unsigned, so the multiplication in next() wraps in a
    // defined way on each platform.
    uint64_t state_;
    uint64_t inc_;
};

// ---------------------------------------------------------------- word lists

const char *const kMaleFirst[] = {"Иван", "Георги", "Димитър", "Петър", "Николай", "Стефан", "Христо",
                                  "Тодор", "Васил", "Александър", "Красимир", "Йордан", "Стоян", "Атанас",
                                  "Пламен", "Цветан", "Борислав", "Кирил", "Любомир", "Емил", "Росен"};
const char *const kFemaleFirst[] = {"Мария", "Елена", "Иванка", "Йорданка", "Десислава", "Петя", "Гергана",
                                    "Надежда", "Росица", "Светла", "Анелия", "Цветелина", "Милена",
                                    "Даниела", "Радка", "Веселина", "Теодора", "Калина", "Снежана",
                                    "Виктория", "Стефка"};
// Male forms; the female form adds "а".
const char *const kSurnames[] = {"Иванов", "Петров", "Георгиев", "Димитров", "Николов", "Стоянов",
                                 "Христов", "Тодоров", "Маринов", "Колев", "Илиев", "Ангелов",
                                 "Атанасов", "Попов", "Костов", "Стефанов", "Михайлов", "Йорданов",
                                 "Василев", "Добрев", "Павлов", "Ганчев", "Радев", "Божилов",
                                 "Цонев", "Минчев", "Пенчев", "Генов", "Кънчев", "Славов"};
const char *const kPatronymics[] = {"Иванов", "Георгиев", "Димитров", "Петров", "Николаев", "Стефанов",
                                    "Христов", "Тодоров", "Василев", "Стоянов", "Атанасов", "Цветанов",
                                    "Кирилов", "Пенев", "Минков"};

// The postal code travels with the name, so that one draw gives a matching pair.
struct City { const char *name; const char *pcode; };
const City kCities[] = {{"София", "1000"},       {"Пловдив", "4000"},       {"Варна", "9000"},
                        {"Бургас", "8000"},      {"Русе", "7000"},          {"Стара Загора", "6000"},
                        {"Плевен", "5800"},      {"Сливен", "8800"},        {"Добрич", "9300"},
                        {"Шумен", "9700"},       {"Перник", "2300"},        {"Хасково", "6300"},
                        {"Ямбол", "8600"},       {"Пазарджик", "4400"},     {"Благоевград", "2700"},
                        {"Велико Търново", "5000"}, {"Враца", "3000"},      {"Габрово", "5300"},
                        {"Ловеч", "5500"},       {"Кърджали", "6600"},      {"Търговище", "7700"},
                        {"Смолян", "4700"},      {"Кюстендил", "2500"},     {"Монтана", "3400"}};
// Most correspondents live in the office's own municipality.
const City kHomeCities[] = {{"Севлиево", "5400"}, {"Севлиево", "5400"}, {"Севлиево", "5400"},
                            {"с. Градница", "5457"}, {"с. Богатово", "5452"}, {"с. Батошево", "5450"},
                            {"с. Крушево", "5464"}};

const char *const kStreets[] = {"Христо Ботев", "Васил Левски", "Г. С. Раковски", "Цар Освободител",
                                "Стефан Стамболов", "Иван Вазов", "Шипка", "Опълченска",
                                "Св. св. Кирил и Методий", "Априлско въстание", "Бачо Киро",
                                "Никола Вапцаров", "Александър Стамболийски", "Хан Аспарух",
                                "Ген. Гурко", "Любен Каравелов", "Стара планина", "Росица"};
const char *const kQuarters[] = {"Младост", "Възраждане", "Дружба", "Изгрев", "Сердика", "Васил Левски"};

// Combined with a legal form from kFirmForms in makeCorrespondent(), so the same name can turn up
// with different forms.
const char *const kFirms[] = {"Агрострой", "Еко Инвест", "Балкан Транс", "Техноконсулт", "Медика Плюс",
                              "Стара планина Комерс", "Росица Груп", "Дунав Логистик", "Прима Билд",
                              "Орбита", "Витоша Консулт", "Хемус Енерджи", "Тракия Агро", "Янтра Пак"};
const char *const kFirmForms[] = {"ООД", "ЕООД", "АД", "ЕАД"};
const char *const kInstitutions[] = {
    "Министерство на регионалното развитие и благоустройството",
    "Министерство на околната среда и водите",
    "Областна администрация – Габрово",
    "Регионална здравна инспекция – Габрово",
    "НАП – ТД Велико Търново",
    "Районна прокуратура – Севлиево",
    "Омбудсман на Република България",
    "Държавна агенция за закрила на детето",
    "РДНСК – Северен централен район",
    "ВиК – Севлиево ЕООД",
    "Сметна палата на Република България",
    "Басейнова дирекция – Дунавски район",
    "СУ „Васил Левски“ – Севлиево",
    "НЧ „Развитие 1869“",
    "Сдружение „Граждани за Севлиево“",
};

const char *const kCorComments[] = {"Лично", "С обратна разписка", "Препоръчано",
                                    "На вниманието на управителя", "Куриер – до 12:00 ч."};

// Kinds of document with their subjects. Subjects are short; details are
// added as extra sentences so lengths vary from one line to a paragraph.
struct Topic {
    // Must be spelled exactly as in kDocTypes: docTypeId in generate() looks the id up by text and
    // writes null when nothing matches. The fee step also compares this text.
    const char *type;
    int regind;   // index into kRegIndexes
    int dest;     // department, index into kDepartments
    // Keeps the topic out of the draw for documents we send. At least one topic must have false
    // here, or the list to draw from would be empty for a sent document.
    bool incomingOnly;
    std::vector<const char *> subjects;
};
// The table is built on the first call and lives until the program ends, so references to a Topic
// may be kept. Document::topic is a position in this vector.
const std::vector<Topic> &topics() {
    static const std::vector<Topic> t = {
        {"Заявление", 3, 4, true,
         {"Заявление за издаване на удостоверение за наследници",
          "Заявление за издаване на скица на поземлен имот",
          "Заявление за издаване на разрешение за строеж",
          "Заявление за отпускане на еднократна помощ",
          "Заявление за издаване на удостоверение за данъчна оценка",
          "Заявление за поставяне на преместваем обект",
          "Заявление за категоризация на място за настаняване"}},
        {"Жалба", 1, 1, true,
         {"Жалба срещу шум от заведение",
          "Жалба относно нередовно сметосъбиране",
          "Жалба срещу отказ за издаване на удостоверение",
          "Жалба относно състоянието на уличната настилка",
          "Жалба от живущите в блока срещу незаконен строеж"}},
        {"Сигнал", 1, 5, true,
         {"Сигнал за изоставено моторно превозно средство",
          "Сигнал за опасни дървета в междублоково пространство",
          "Сигнал за нерегламентирано сметище",
          "Сигнал за скъсана водопроводна тръба",
          "Сигнал"}},
        {"Искане", 2, 1, true,
         {"Искане за достъп до обществена информация",
          "Искане за предоставяне на информация по ЗДОИ за сключени договори",
          "Искане за съгласуване на проект"}},
        {"Писмо", 0, 0, false,
         {"Писмо", "Относно провеждане на съвместна проверка",
          "Предоставяне на информация за изпълнение на бюджета",
          "Указания за прилагане на наредбата",
          "Уведомление за планирано прекъсване на водоподаването",
          "Искане на становище по преписка"}},
        {"Докладна записка", 0, 2, true,
         {"Докладна записка относно ремонт на покрива на детската градина",
          "Докладна записка за неизпълнение на договор",
          "Докладна записка относно отчет за дейността през тримесечието"}},
        {"Предложение", 0, 3, true,
         {"Предложение за ремонт на уличното осветление",
          "Предложение за промяна в Наредбата за местните данъци и такси",
          "Предложение за именуване на улица"}},
        {"Покана", 0, 0, false,
         {"Покана за участие в работна среща",
          "Покана за заседание на Общинския съвет",
          "Покана за обществено обсъждане"}},
        {"Уведомление", 0, 5, false,
         {"Уведомление за промяна на адрес",
          "Уведомление за започване на строителство",
          "Уведомление за откриване на процедура"}},
        {"Становище", 4, 3, false,
         {"Становище по проект на подробен устройствен план",
          "Становище по проект на наредба"}},
        {"Фактура", 5, 2, true,
         {"Фактура за доставка на канцеларски материали",
          "Фактура за консумирана електрическа енергия"}},
    };
    return t;
}
// Used in two places: makeSubject() appends several different ones to a subject, and an additional
// letter takes one as its whole message. makeSubject() asks for at least seven in its longest
// case, so the list must not get shorter than that.
const char *const kDetails[] = {
    "Моля да бъдат предприети необходимите мерки.",
    "Прилагам копие от нотариален акт и скица на имота.",
    "Проблемът продължава повече от два месеца и не е решен въпреки предходните сигнали.",
    "Моля за отговор в законоустановения срок.",
    "Към заявлението са приложени изискуемите документи съгласно Наредбата за административното обслужване.",
    "Имотът се намира в регулационните граници на населеното място.",
    "Моля отговорът да ми бъде изпратен по електронна поща.",
    "Прилагам снимков материал.",
    "Съседите са готови да свидетелстват.",
    "Таксата е платена на касата на общината.",
};
// These end in "ул." because makeSubject() puts a quoted street name and a number directly after
// them.
const char *const kPlaceWords[] = {"на ул.", "пред бл. 12 на ул.", "в района на ул.", "в двора на ул."};

// Code and description. The position is what Topic::regind and Document::regind hold, and position
// + 1 is the id written to regindex_nom, so a new entry belongs at the end.
const char *const kRegIndexes[][2] = {{"94-00", "Общи писма и преписки"},
                                      {"94-01", "Жалби и сигнали"},
                                      {"94-02", "Достъп до обществена информация"},
                                      {"70-00", "Устройство на територията"},
                                      {"53-00", "Становища и съгласувания"},
                                      {"32-00", "Финанси и счетоводство"},
                                      {"26-00", "Образование и култура"}};
// Positions are used by Topic::dest, Employee::dest and Document::dest; the database id is
// position + 1. The resolutions in generate() draw a department with below(8), which has to follow
// the length of this list.
const char *const kDepartments[] = {"Канцелария",
                                    "Административно обслужване",
                                    "Финансово-стопански дейности",
                                    "Правно-нормативно обслужване",
                                    "Устройство на територията",
                                    "Екология и комунални дейности",
                                    "Социални дейности",
                                    "Образование и култура"};
const char *const kClasses[] = {"Общи", "Спешни", "За сведение", "Поверителни", "Строителство",
                                "Финансови", "Кадрови"};
// Holds the type of each topic plus the two types given to follow-ups in generate(). The id of a
// type is its position + 1.
const char *const kDocTypes[] = {"Заявление", "Жалба", "Сигнал", "Искане", "Писмо",
                                 "Докладна записка", "Предложение", "Покана", "Уведомление",
                                 "Становище", "Фактура", "Отговор", "Допълнително писмо"};

// dest is a position in kDepartments. The role decides who can be drawn for which task: managers
// as recipients and signers of resolutions, experts as executors, registrars for registration.
struct Employee { const char *name; const char *position; int dest; int role; }; // role 0 manager, 1 expert, 2 registrar
// Documents refer to people by position here, and the row id is position + 1. Each of the three
// roles needs at least one person, because employeeWithRole() picks from the matches without
// checking for an empty list. Departments 0 and 1 have no expert, a case expertOf() handles.
const Employee kEmployees[] = {
    {"Иван Петков Стоянов", "Кмет", 0, 0},
    {"Мария Христова Колева", "Заместник-кмет", 0, 0},
    {"Георги Иванов Маринов", "Заместник-кмет", 0, 0},
    {"Елена Тодорова Попова", "Секретар", 1, 0},
    {"Десислава Петрова Ганчева", "Деловодител", 1, 2},
    {"Радка Стефанова Илиева", "Деловодител", 1, 2},
    {"Цветелина Маринова Пенчева", "Старши специалист ЦАО", 1, 2},
    {"Стефан Николов Радев", "Директор на дирекция", 2, 1},
    {"Петя Димитрова Добрева", "Главен счетоводител", 2, 1},
    {"Николай Атанасов Костов", "Юрисконсулт", 3, 1},
    {"Гергана Василева Минчева", "Старши юрисконсулт", 3, 1},
    {"Христо Георгиев Генов", "Главен архитект", 4, 1},
    {"Пламен Йорданов Цонев", "Главен експерт „Строителство“", 4, 1},
    {"Анелия Кирилова Славова", "Старши експерт „Кадастър“", 4, 1},
    {"Тодор Цветанов Кънчев", "Началник отдел", 5, 1},
    {"Росица Иванова Божилова", "Главен експерт „Екология“", 5, 1},
    {"Красимир Пенев Ангелов", "Старши експерт „Комунални дейности“", 5, 1},
    {"Милена Стоянова Михайлова", "Главен експерт „Социални дейности“", 6, 1},
    {"Веселина Христова Павлова", "Старши експерт", 6, 1},
    {"Даниела Минкова Василева", "Главен експерт „Образование“", 7, 1},
    {"Йордан Стефанов Георгиев", "Главен експерт „Местни данъци“", 2, 1},
};
constexpr int kEmployeeCount = int(sizeof kEmployees / sizeof kEmployees[0]);

const char *const kResolutionTexts[] = {
    "За изпълнение.",
    "За сведение и изпълнение.",
    "Да се подготви отговор в срок.",
    "Моля, проверка на място и становище.",
    "За становище по компетентност.",
    "Да се докладва след проверката.",
    "Съгласувано. За изпълнение по компетентност.",
    "Да се изготви проект на заповед и се представи за подпис.",
};
const char *const kRequestTexts[] = {
    "Моля, запознайте се и предприемете действия по компетентност.",
    "Да се изготви проект на отговор до заявителя.",
    "Проверка на място и съставяне на констативен протокол.",
    "Да се провери дали са приложени всички изискуеми документи.",
    "Да се информира заявителят за резултата от проверката.",
};
// text() does not trim, so the leading spaces of one entry reach the documents table as they are.
const char *const kDocComments[] = {"Спешно", "С обратна разписка", "Оригиналът е предаден в архива",
                                    "  С приложения – 3 бр.", "Копие до Областния управител",
                                    "Получено по електронна поща"};
// The first note is compared word for word in addSignatures(), where it guarantees that the file
// gets signatures. Changing the text here means changing it there.
const char *const kFileNotes[] = {"Подписан с КЕП", "Сканирано копие", "Приложение 1", "Окончателен вариант"};
const char *const kFileNames[] = {"заявление", "писмо", "скица", "снимка", "приложение", "протокол",
                                  "договор", "отговор"};
// Repeats act as weights: three of the six entries are pdf, so about half the files get that
// extension.
const char *const kFileExts[] = {"pdf", "pdf", "pdf", "docx", "jpg", "xlsx"};

// The prefix starts the number of an internal document, and a counter kept per type follows it.
struct IntDocType { const char *name; const char *prefix; };
const IntDocType kIntDocTypes[] = {{"Докладна записка", "ДЗ"}, {"Заповед", "РД-09"},
                                   {"Служебна бележка", "СБ"}, {"Протокол", "ПР"},
                                   {"Вътрешно писмо", "ВП"}};

// ---------------------------------------------------------------- model

using Value = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using Row = std::vector<Value>;

// An empty string stays an empty text here. Where the column should be null instead, the caller
// tests isEmpty() and passes a default Value, which Writer::insert() binds as null.
Value text(const QString &s) { return s; }
// The parameter type turns an int into the qint64 alternative, the one integer type that
// Writer::insert() looks for.
Value integer(qint64 v) { return v; }
// Keeps zero apart from absent: a held 0 is written as 0, an empty optional as null.
Value optInt(std::optional<int> v) { return v ? Value(qint64(*v)) : Value(); }
// An invalid QDate is how the model says "no date", for example no due date or not closed yet. It
// becomes null in the database.
Value date(QDate d) { return d.isValid() ? Value(d.toString(Qt::ISODate)) : Value(); }
// The text sorts in time order. addSignatures() reads DOC_DTzav back with the same pattern, so the
// two have to change together.
Value dateTime(const QDateTime &t) {
    return t.isValid() ? Value(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : Value();
}

// The position in the generator's vector is the identity: Document::from holds it, and the row id
// is position + 1.
struct Correspondent {
    // Strings that stay empty are written as null, apart from name and egn, which are filled for
    // both kinds. egn holds the personal number of a person or nine random digits for an
    // organisation.
    QString name, addr, city, pcode, egn, phone, email, coment;
    // 0 for a person, 1 for a firm or institution. generate() gives outside reference numbers to
    // documents from type 1 alone.
    int type = 0;
};

// One registered document before it is written. References to people, department, class, register
// index and correspondent are zero-based positions that gain 1 on writing; id and oldOur are
// already database ids.
struct Document {
    int id = 0;
    QDateTime registered;
    // An invalid date means "none". An invalid closed date is what marks a document as still open
    // in the later steps.
    QDate due, closed, suspendedUntil;
    // 0 for a document we received, 1 for one we sent.
    int how = 0;
    int topic = 0;
    // idtxt is the number people see, idsort the same number padded with zeros so that text order
    // equals numeric order: 94-01-12 is stored for sorting as 94-01-000012.
    QString type, about, idtxt, idsort, oldIdtxt, extId, comment, invoice;
    // serial counts first documents within a register index and stays 0 on follow-ups. followUps
    // is kept on the first document of a chain and supplies the suffix for the next one.
    int regind = 0, serial = 0, followUps = 0;
    // endUser starts at -1 because 0 is a real employee position; the writer turns a negative
    // value into null.
    int from = 0, forEmp = 0, registrar = 0, exec = 0, endUser = -1, dest = 0, cls = 0, icType = 0;
    std::optional<int> service;
    // Set on follow-ups alone, and always to the first document of the chain, so chains stay one
    // level deep.
    std::optional<int> oldOur;
    double price = 0;
    // hasPrice separates a fee of 0.00 from no fee at all: the first is written as 0, the second
    // as null.
    bool hasPrice = false, suspended = false;
};

// Minutes count from midnight, so 510 is 08:30. They must stay below 1440, since QTime wraps
// around at midnight without moving the date on.
QDateTime at(QDate d, int minutes) { return QDateTime(d, QTime(0, 0).addSecs(minutes * 60)); }

// Moves a Saturday or Sunday forward to Monday. Public holidays are not considered. The result can
// lie past the end of the caller's period, so generate() checks it again.
QDate nextWorkingDay(QDate d) {
    while (d.dayOfWeek() > 5)
        d = d.addDays(1);
    return d;
}

// Bulgarian personal number with its check digit; the birth date is drawn.
QString makeEgn(Rng &rng, bool female) {
    // Days stop at 28 so that each month and year gives a valid date without a calendar check.
    const int year = rng.range(1940, 2004), month = rng.range(1, 12), day = rng.range(1, 28);
    // Births from 2000 on are marked in the month: March 2003 is written as 43, March 1983 as 03.
    // This is what tells the centuries apart, since the year keeps two digits.
    const int mm = year >= 2000 ? month + 40 : month;
    // Three digits whose last one carries the sex. A wrong parity is mended by adding 1, and the
    // modulo keeps the value at three digits: 999 drawn for a man becomes 000, which is even.
    int region = rng.range(0, 999);
    // The ninth digit is even for men, odd for women.
    if ((region % 2 == 1) != female)
        region = (region + 1) % 1000;
    // The zero padding is essential: it makes exactly nine digits, and the weighted sum below
    // reads s[0] to s[8] by position.
    QString s = QStringLiteral("%1%2%3%4")
                    .arg(year % 100, 2, 10, QLatin1Char('0'))
                    .arg(mm, 2, 10, QLatin1Char('0'))
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(region, 3, 10, QLatin1Char('0'));
    static const int w[] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (s[i].unicode() - '0') * w[i];
    // A weighted sum of 117 leaves 7, which is the check digit. A sum of 120 leaves 10, which does
    // not fit in one digit and is written as 0.
    int check = sum % 11;
    if (check == 10)
        check = 0;
    return s + QChar(u'0' + check);
}

// About six in ten addresses are on a street, two on a boulevard and two in a housing estate. The
// kinds use different numbers of draws, so a change to one of them shifts everything generated
// afterwards.
QString makeAddress(Rng &rng) {
    const int kind = rng.below(10);
    if (kind < 6) {
        QString a = QStringLiteral("ул. „%1“ № %2").arg(QString::fromUtf8(rng.pick(kStreets))).arg(rng.range(1, 120));
        if (rng.percent(30))
            a += QStringLiteral(", ет. %1, ап. %2").arg(rng.range(1, 8)).arg(rng.range(1, 40));
        return a;
    }
    if (kind < 8)
        return QStringLiteral("бул. „%1“ № %2").arg(QString::fromUtf8(rng.pick(kStreets))).arg(rng.range(1, 90));
    // The entrance letter is computed from the Cyrillic "А", so the four possible values are А, Б,
    // В and Г.
    return QStringLiteral("ж.к. „%1“ бл. %2, вх. %3, ет. %4, ап. %5")
        .arg(QString::fromUtf8(rng.pick(kQuarters)))
        .arg(rng.range(1, 60))
        .arg(QChar(u'А' + rng.below(4)))
        .arg(rng.range(1, 12))
        .arg(rng.range(1, 90));
}

// The ending can simply be appended because the entries of both family name lists end in -ов or
// -ев: "Колев" becomes "Колева". A name with another ending would need its own rule.
QString personName(Rng &rng, bool female) {
    const QString first = QString::fromUtf8(female ? rng.pick(kFemaleFirst) : rng.pick(kMaleFirst));
    QString father = QString::fromUtf8(rng.pick(kPatronymics));
    QString last = QString::fromUtf8(rng.pick(kSurnames));
    if (female) {
        father += u'а';
        last += u'а';
    }
    return first + u' ' + father + u' ' + last;
}

Correspondent makeCorrespondent(Rng &rng) {
    Correspondent c;
    // The reference points into one of the constant arrays, so it stays valid. Repeated entries in
    // kHomeCities give the town three chances in seven.
    const City &city = rng.percent(70) ? rng.pick(kHomeCities) : rng.pick(kCities);
    c.city = QString::fromUtf8(city.name);
    c.pcode = QString::fromUtf8(city.pcode);
    c.addr = makeAddress(rng);
    // About two thirds are persons. They have a phone but no e-mail at this point; the step for
    // missing postal addresses below is the one place where a person gets one.
    if (rng.percent(65)) {
        const bool female = rng.percent(50);
        c.type = 0;
        c.name = personName(rng, female);
        c.egn = makeEgn(rng, female);
        c.phone = QStringLiteral("08%1 %2 %3").arg(rng.range(7, 9)).arg(rng.range(100, 999)).arg(rng.range(100, 999));
    } else {
        c.type = 1;
        // Values 0 to 4 give a company, 5 a sole trader and 6 to 9 an institution, so 50, 10 and
        // 40 percent. Nothing prevents the same institution from being drawn for several
        // correspondents.
        const int k = rng.below(10);
        if (k < 5) {
            // Drawn in a statement of its own. Two draws among the arguments of one call could be
            // evaluated in either order, and the result for a seed would then depend on the
            // compiler. The same applies to first below and to where and street in makeSubject().
            const QString firm = QString::fromUtf8(rng.pick(kFirms));
            c.name = QStringLiteral("„%1“ %2").arg(firm, QString::fromUtf8(rng.pick(kFirmForms)));
        } else if (k < 6) {
            const QString first = QString::fromUtf8(rng.pick(kMaleFirst));
            c.name = QStringLiteral("ЕТ „%1 – %2“").arg(first, QString::fromUtf8(rng.pick(kSurnames)));
        } else {
            c.name = QString::fromUtf8(rng.pick(kInstitutions));
        }
        QString eik;
        for (int i = 0; i < 9; ++i)
            eik += QChar(u'0' + rng.below(10));
        c.egn = eik;
        c.phone = QStringLiteral("0%1 %2 %3").arg(rng.range(2, 99)).arg(rng.range(10, 99)).arg(rng.range(1000, 9999));
        c.email = QStringLiteral("office%1@example.bg").arg(rng.range(1, 999));
    }
    if (rng.percent(15))
        c.coment = QString::fromUtf8(rng.pick(kCorComments));
    // Some wrote only by e-mail or handed a paper in: no postal address known.
    if (rng.percent(3)) {
        // Cleared after the address was drawn instead of skipping the draw, so the values drawn
        // before this step do not depend on it. Empty strings become null in the coresp table.
        c.addr.clear();
        c.city.clear();
        c.pcode.clear();
        if (c.email.isEmpty())
            c.email = QStringLiteral("zhitel%1@example.bg").arg(rng.range(1, 9999));
    }
    return c;
}

// Builds the subject in up to three parts: a fixed subject of the topic, sometimes a place, and
// sometimes extra sentences from kDetails.
QString makeSubject(Rng &rng, const Topic &t) {
    QString s = QString::fromUtf8(rng.pick(t.subjects));
    if (rng.percent(35)) {
        const QString where = QString::fromUtf8(rng.pick(kPlaceWords));
        const QString street = QString::fromUtf8(rng.pick(kStreets));
        s += QStringLiteral(" %1 „%2“ № %3").arg(where, street).arg(rng.range(1, 120));
    }
    // Most subjects are one line; some carry a paragraph, a few a page of
    // explanations (the lists must let such memos grow).
    int extra = 0;
    // One draw decides the length: 55 percent get no extra sentence, 25 percent one, 13 percent
    // two, 5 percent four and the last 2 percent seven or more.
    const int r = rng.below(100);
    if (r >= 55)
        extra = r < 80 ? 1 : r < 93 ? 2 : r < 98 ? 4 : rng.range(7, int(std::size(kDetails)));
    if (extra)
        s += u'.';
    // Each explanation once: draw without replacement.
    int order[std::size(kDetails)];
    // Positions are shuffled in a local array, so the constant list itself stays untouched.
    for (int i = 0; i < int(std::size(kDetails)); ++i)
        order[i] = i;
    // A partial shuffle: step i swaps a random entry from the part not yet used into place i, so
    // no sentence repeats. extra must not exceed the length of the list. At the last place,
    // range() has a single choice and uses no draw.
    for (int i = 0; i < extra; ++i) {
        std::swap(order[i], order[rng.range(i, int(std::size(kDetails)) - 1)]);
        s += u' ' + QString::fromUtf8(kDetails[order[i]]);
    }
    return s;
}

// Collects the positions of the matching employees and draws one. The role must occur in
// kEmployees.
int employeeWithRole(Rng &rng, int role) {
    std::vector<int> ids;
    for (int i = 0; i < kEmployeeCount; ++i)
        if (kEmployees[i].role == role)
            ids.push_back(i);
    return rng.pick(ids);
}

// Departments without an expert, such as 0 and 1, fall back to an expert from any department, so
// the result is a valid position for any value of dest.
int expertOf(Rng &rng, int dest) {
    std::vector<int> ids;
    for (int i = 0; i < kEmployeeCount; ++i)
        if (kEmployees[i].role == 1 && kEmployees[i].dest == dest)
            ids.push_back(i);
    return ids.empty() ? employeeWithRole(rng, 1) : rng.pick(ids);
}

// ---------------------------------------------------------------- writing

class Writer {
public:
    // The connection is borrowed: the writer neither opens nor closes it, and it must stay open
    // until the writer is destroyed, because the destructor still finalizes statements on it.
    explicit Writer(sqlite3 *db) : db_(db) {}
    ~Writer() {
        for (auto &[name, st] : statements_)
            sqlite3_finalize(st);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;
    // For statements without parameters or results, here begin and commit. A failure becomes an
    // exception, which the caller uses to trigger the rollback.
    void exec(const char *sql) {
        char *err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied into a std::string first, because the buffer from sqlite is
            // released on the next line and the throw comes after that.
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw std::runtime_error("sample registry: " + msg);
        }
    }
    // The SQL names no columns, so the values must come in the table's own column order and
    // number. The statement is prepared from the first row for a table and reused, so later rows
    // for that table need the same length.
    void insert(const char *table, const Row &row) {
        // A reference into the map: a table seen for the first time gets a null entry, and
        // preparing the statement stores it there directly for the next call and for the
        // destructor.
        sqlite3_stmt *&st = statements_[table];
        if (!st) {
            std::string sql = std::string("insert into ") + table + " values (";
            for (size_t i = 0; i < row.size(); ++i)
                sql += i ? ",?" : "?";
            sql += ")";
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                fail(table);
        }
        for (size_t i = 0; i < row.size(); ++i) {
            // sqlite numbers parameters from 1, the row from 0.
            const int n = int(i) + 1;
            const Value &v = row[i];
            if (auto p = std::get_if<qint64>(&v))
                sqlite3_bind_int64(st, n, *p);
            else if (auto p = std::get_if<double>(&v))
                sqlite3_bind_double(st, n, *p);
            else if (auto p = std::get_if<QString>(&v)) {
                // u is gone at the end of this block, before the statement is stepped.
                // SQLITE_TRANSIENT makes sqlite take its own copy; without it the statement would
                // read freed memory.
                const QByteArray u = p->toUtf8();
                sqlite3_bind_text(st, n, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            } else if (auto p = std::get_if<QByteArray>(&v))
                sqlite3_bind_blob(st, n, p->constData(), int(p->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, n);
        }
        // The result is kept while the statement is reset and its bindings dropped, so the cached
        // statement is ready for the next row before any exception is thrown. An insert returns no
        // rows, hence SQLITE_DONE is the one good outcome.
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (rc != SQLITE_DONE)
            fail(table);
    }

private:
    // Appends sqlite's own message for the connection, so it has to be called before another call
    // on that connection replaces the message.
    [[noreturn]] void fail(const char *table) {
        throw std::runtime_error(std::string("sample registry: writing ") + table + ": " + sqlite3_errmsg(db_));
    }
    sqlite3 *db_;
    // One prepared statement per table name, owned by the writer.
    std::map<std::string, sqlite3_stmt *> statements_;
};

// Signatures on the current version of attached files, from a generator of
// their own: the rows drawn before them stay what they were. Files noted as
// signed always carry signatures, a third of the others too.
void addSignatures(sqlite3 *db, Writer &w, uint32_t seed) {
    static const char *const kStates[] = {"Валиден", "Валиден", "Валиден", "Валиден*", "Невалиден",
                                          "Неизвестен издател"};
    // Derived from the registry's seed, so the signatures are repeatable too, yet nothing drawn
    // here advances the generator used in generate().
    Rng rng(seed ^ 0x5a17c0deu);
    sqlite3_stmt *st = nullptr;
    // Version 0 is the current one, so replaced versions get no signatures. The order by is needed
    // for repeatable output: the draws are handed out in row order, which sqlite does not promise
    // otherwise.
    const char *sql = "select f.ftps_id, f.FTPS_num, f.ftps_org_num, f.ftps_UNote, d.DOC_DTzav "
                      "from ftp_storage f inner join documents d on d.Doc_ID = f.ftps_id "
                      "where f.ftps_ver = 0 order by f.ftps_id, f.FTPS_num, f.ftps_org_num";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sample registry: ") + sqlite3_errmsg(db));
    // The three numbers identify a file and are copied into each of its signature rows.
    struct File { qint64 id, num, org; bool noted; QDateTime added; };
    std::vector<File> files;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Null when the file has no note, which is why it is tested before the comparison. These
        // pointers are valid only until the next step, so both texts are converted to Qt types
        // within the loop.
        const auto *note = reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
        const auto *reg = reinterpret_cast<const char *>(sqlite3_column_text(st, 4));
        files.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                         note && QString::fromUtf8(note) == QStringLiteral("Подписан с КЕП"),
                         QDateTime::fromString(QString::fromUtf8(reg ? reg : ""), QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    }
    // The reading statement is closed before the first insert, so no query is open while rows are
    // being written.
    sqlite3_finalize(st);
    for (const File &f : files) {
        // For a noted file the && stops before the draw, so such files use one number less than
        // the others.
        if (!f.noted && !rng.percent(33))
            continue;
        const int n = rng.range(1, 4);
        // Starts up to three days before the moment the document was registered. Each signature
        // then adds 3 to 300 minutes to the previous one, so the times rise with k, although the
        // stored dates can be equal.
        QDateTime t = f.added.addSecs(-3600 * 24 * rng.range(0, 3));
        for (int k = 1; k <= n; ++k) {
            t = t.addSecs(60 * rng.range(3, 300));
            // The first signer is an outside person about half the time; further signers are
            // employees.
            const QString who = k == 1 && rng.percent(50) ? personName(rng, rng.percent(50))
                                                           : QString::fromUtf8(kEmployees[rng.below(kEmployeeCount)].name);
            // The draws inside the braces are made from left to right, an order the language
            // guarantees for a braced list. Signature numbers start at 1 for each file. The date
            // is stored in day-first form, unlike the ISO dates elsewhere.
            w.insert("ftp_signatures", {integer(f.id), integer(f.num), integer(f.org), integer(k),
                                        text(QString::number(rng.range(1, 3))), text(who),
                                        text(t.toString(QStringLiteral("dd.MM.yyyy"))),
                                        text(QString::fromUtf8(rng.pick(kStates)))});
        }
    }
}

} // namespace

// Fixes the date once and hands it on, so the whole run works with a single "today" even across
// midnight.
void generate(sqlite3 *db, int documents, uint32_t seed) { generate(db, documents, seed, defaultToday()); }

// Builds the documents in memory first and opens the transaction afterwards. The tables must
// exist, and the connection must not be inside a transaction, or "begin" fails. Draws are consumed
// in program order, so moving a step or adding a draw changes the rows that follow. A count of 0
// is accepted and writes the lists and correspondents without documents.
void generate(sqlite3 *db, int count, uint32_t seed, QDate today) {
    if (count < 0)
        throw std::invalid_argument("sample registry: negative number of documents");
    if (!today.isValid())
        throw std::invalid_argument("sample registry: invalid date for today");
    Rng rng(seed);
    const auto &tps = topics();

    // Correspondents: a few organisations write often, most only once or twice.
    std::vector<Correspondent> cors;
    // 60 percent of the number of documents but at least 20: 500 documents get 300 correspondents,
    // 10 documents get 20.
    const int corCount = std::max(20, count * 6 / 10);
    for (int i = 0; i < corCount; ++i)
        cors.push_back(makeCorrespondent(rng));
    // The first ten correspondents are the frequent writers: 30 percent of the draws go to them
    // directly, and the rest are spread over everyone, those ten included.
    auto pickCorrespondent = [&]() { return rng.percent(30) ? rng.below(std::min(10, corCount)) : rng.below(corCount); };

    // 1. Registration date-times on working days, office hours.
    std::vector<QDateTime> when;
    // With below(365) the offsets run from 0 to 364, so the first possible day is 364 days back
    // and the last is today itself.
    const QDate start = today.addDays(-364);
    for (int i = 0; i < count; ++i) {
        QDate d = nextWorkingDay(start.addDays(rng.below(365)));
        // Needed when today falls on a weekend: a Saturday drawn on a Sunday moves to Monday,
        // which is tomorrow, and is brought back to today.
        if (d > today)
            d = today;
        when.push_back(at(d, rng.range(8 * 60 + 30, 17 * 60)));
    }
    // Ids are handed out in this order, and the follow-up window below depends on it. Equal times
    // are interchangeable, so an unstable sort does no harm here.
    std::sort(when.begin(), when.end());

    // 2. Documents in registration order; follow-ups and answers.
    std::vector<Document> docs(static_cast<size_t>(count));
    // One counter per register index, increased before use, so the numbers start at 1.
    std::vector<int> serial(std::size(kRegIndexes), 0);
    // It only moves forward, because the registrations are sorted, and it stops at the current
    // document at the latest, whose distance to itself is 0 days.
    int window = 0; // first document registered at most 90 days before the current one
    for (int i = 0; i < count; ++i) {
        Document &d = docs[size_t(i)];
        // Position + 1; the internal documents further down use this to get from an id back to the
        // document.
        d.id = i + 1;
        d.registered = when[size_t(i)];
        d.registrar = employeeWithRole(rng, 2);
        d.forEmp = employeeWithRole(rng, 0);
        d.cls = rng.below(int(std::size(kClasses)));
        d.icType = rng.below(4);
        // Works out to 85 percent 0, 12 percent 1 and 3 percent null.
        d.service = rng.percent(85) ? std::optional<int>(0) : rng.percent(80) ? std::optional<int>(1) : std::nullopt;

        // A follow-up refers to a first document of the last three months,
        // registered on an earlier day; a few draws find one.
        while (docs[size_t(window)].registered.date().daysTo(d.registered.date()) > 90)
            ++window;
        int rootIndex = -1;
        if (rng.percent(22)) {
            // Each attempt may hit an unsuitable document. After four misses the document becomes
            // a first one, so the true share of follow-ups is below 22 percent. The test window <
            // i guarantees that an earlier document exists to draw from.
            for (int attempt = 0; attempt < 4 && rootIndex < 0 && window < i; ++attempt) {
                const int j = rng.range(window, i - 1);
                const Document &r = docs[size_t(j)];
                // Leaving out documents that are follow-ups themselves keeps chains one level
                // deep. Leaving out suspended ones means that an answer never closes a suspended
                // document.
                if (!r.oldOur && !r.suspended && r.registered.date() < d.registered.date())
                    rootIndex = j;
            }
        }
        if (rootIndex >= 0) {
            Document &root = docs[size_t(rootIndex)];
            d.oldOur = root.id;
            d.oldIdtxt = root.idtxt;
            d.regind = root.regind;
            d.topic = root.topic;
            d.from = root.from;
            d.dest = root.dest;
            d.cls = root.cls;
            // The counter is raised here and read again for idsort, so these two lines must stay
            // in this order. The first follow-up of 94-01-12 becomes 94-01-12-1, with
            // 94-01-000012-001 for sorting.
            d.idtxt = QStringLiteral("%1-%2").arg(root.idtxt).arg(++root.followUps);
            d.idsort = QStringLiteral("%1-%2").arg(root.idsort).arg(root.followUps, 3, 10, QLatin1Char('0'));
            // A follow-up to something we sent is always an answer. For something we received, 70
            // percent are our answers and the rest are additional letters from the same
            // correspondent, which are incoming again.
            const bool answer = root.how != 0 || rng.percent(70);
            // We answer what we received; they answer what we sent.
            d.how = root.how == 0 && answer ? 1 : 0;
            if (answer)
                d.type = QStringLiteral("Отговор");
            else
                d.type = QStringLiteral("Допълнително писмо");
            d.about = answer ? QStringLiteral("Отговор на %1 от %2 г.: %3")
                                   .arg(root.idtxt, root.registered.date().toString(QStringLiteral("dd.MM.yyyy")),
                                        root.about.section(u'.', 0, 0))
                             : QStringLiteral("Допълнение към %1: %2").arg(root.idtxt, QString::fromUtf8(rng.pick(kDetails)));
            d.exec = root.exec;
            if (d.how == 1) {
                // Our answer closes the document it answers, the day it goes out.
                if (!root.closed.isValid()) {
                    // The first answer sets the closing date; later answers in the same chain
                    // leave it alone. The date is at least one day after the registration, because
                    // the first document had to be from an earlier day.
                    root.closed = d.registered.date();
                    root.endUser = d.registrar;
                }
                // What we send as an answer needs no further handling, so it is closed at once.
                // Incoming follow-ups stay open here and take part in step 3.
                d.closed = d.registered.date();
                d.endUser = d.registrar;
            }
        } else {
            const bool sent = rng.percent(22);
            // Topics allowed for the chosen direction: for a sent document the incoming-only ones
            // are left out, for a received one the full list is used.
            std::vector<int> fit;
            for (int t = 0; t < int(tps.size()); ++t)
                if (!sent || !tps[size_t(t)].incomingOnly)
                    fit.push_back(t);
            d.topic = rng.pick(fit);
            const Topic &t = tps[size_t(d.topic)];
            d.how = sent ? 1 : 0;
            d.type = QString::fromUtf8(t.type);
            d.about = makeSubject(rng, t);
            d.regind = t.regind;
            d.dest = t.dest;
            d.from = pickCorrespondent();
            // Counted per register index, so 94-01-1 and 70-00-1 can both exist.
            d.serial = ++serial[size_t(d.regind)];
            d.idtxt = QStringLiteral("%1-%2").arg(QString::fromUtf8(kRegIndexes[d.regind][0])).arg(d.serial);
            // Six digits of padding. As plain text 94-01-9 would sort after 94-01-12; padded,
            // 94-01-000009 comes first.
            d.idsort = QStringLiteral("%1-%2").arg(QString::fromUtf8(kRegIndexes[d.regind][0])).arg(d.serial, 6, 10, QLatin1Char('0'));
            d.exec = expertOf(rng, d.dest);
            // Restricted to received first documents. The && also means that a sent document uses
            // no draw here.
            d.suspended = !sent && rng.percent(5);
            if (d.type == QStringLiteral("Заявление") && rng.percent(40)) {
                // The 0.0 is a real fee that is written as 0, because hasPrice is set regardless
                // of the amount.
                static const double fees[] = {5.0, 10.0, 12.5, 20.0, 35.8, 0.0};
                d.hasPrice = true;
                d.price = rng.pick(fees);
                // Padded to ten digits: 12345 becomes 0000012345.
                d.invoice = QStringLiteral("%1").arg(rng.range(1000, 99999), 10, 10, QLatin1Char('0'));
            }
        }
        // The sender's own reference number. It is limited to incoming documents from
        // organisations and is dated one to seven days before we registered the document.
        if (cors[size_t(d.from)].type == 1 && d.how == 0 && rng.percent(80))
            d.extId = QStringLiteral("%1-%2-%3/%4")
                          .arg(rng.range(10, 99))
                          .arg(rng.range(0, 9), 2, 10, QLatin1Char('0'))
                          .arg(rng.range(1, 999))
                          .arg(d.registered.date().addDays(-rng.range(1, 7)).toString(QStringLiteral("dd.MM.yyyy")));
        if (rng.percent(25))
            d.comment = QString::fromUtf8(rng.pick(kDocComments));
        // Letters we send rarely carry a due date.
        if (!(d.how == 1 && rng.percent(30)) && rng.percent(96)) {
            // Repeats are weights: of seven equal chances 30 days has three, 14 days two, and 7
            // and 60 days one each.
            static const int terms[] = {7, 14, 14, 30, 30, 30, 60};
            d.due = d.registered.date().addDays(rng.pick(terms));
        }
        // Counted from today and not from the registration, so a suspension is still running on
        // the day the registry is generated.
        if (d.suspended)
            d.suspendedUntil = today.addDays(rng.range(10, 60));
    }

    // 3. Close the rest at random: older documents mostly closed, some late.
    for (Document &d : docs) {
        // Skips what step 2 has settled: documents closed by an answer, our own answers, and
        // suspended documents, which must stay open.
        if (d.closed.isValid() || d.suspended)
            continue;
        const QDate reg = d.registered.date();
        const qint64 age = reg.daysTo(today);
        // Documents without a due date are treated as if they had 30 days.
        const int term = d.due.isValid() ? int(reg.daysTo(d.due)) : 30;
        // For a term of 30 days: older than 40 days gives 85 percent, 6 to 40 days 50 percent, up
        // to 5 days 15 percent.
        const int p = age > term + 10 ? 85 : age > 5 ? 50 : 15;
        if (!rng.percent(p))
            continue;
        // Up to 40% past the term, so roughly a fifth of the closed ones are late.
        const QDate c = reg.addDays(rng.range(0, term + term * 2 / 5));
        // A closing date in the future leaves the document open instead of being moved to today,
        // which would pile up closings on the last day.
        if (c > today)
            continue;
        d.closed = c;
        d.endUser = rng.percent(70) ? d.registrar : employeeWithRole(rng, 0);
    }

    // Declared outside the try block so that it still exists while the catch block rolls back.
    // "begin" is outside as well: if it fails, this function has nothing to undo.
    Writer w(db);
    w.exec("begin");
    try {
        w.insert("org_info", {integer(1), text(QStringLiteral("Община Севлиево")), text(QStringLiteral("ОБЩИНА СЕВЛИЕВО")),
                              text(QStringLiteral("пл. „Свобода“ № 1")), text(QStringLiteral("Севлиево")),
                              text(QStringLiteral("5400"))});
        // Lists are written with position + 1 as id. The documents add the same 1 to their
        // positions, and that is all that links the two.
        for (int i = 0; i < int(std::size(kDepartments)); ++i)
            w.insert("destination_nom", {integer(i + 1), text(QString::fromUtf8(kDepartments[i]))});
        for (int i = 0; i < kEmployeeCount; ++i)
            w.insert("resolutors_nom", {integer(i + 1), text(QString::fromUtf8(kEmployees[i].name)),
                                        text(QString::fromUtf8(kEmployees[i].position)), integer(kEmployees[i].dest + 1)});
        for (int i = 0; i < int(std::size(kClasses)); ++i)
            w.insert("classtype_nom", {integer(i + 1), text(QString::fromUtf8(kClasses[i]))});
        for (int i = 0; i < int(std::size(kDocTypes)); ++i)
            w.insert("doctype_nom", {integer(i + 1), text(QString::fromUtf8(kDocTypes[i]))});
        for (int i = 0; i < int(std::size(kRegIndexes)); ++i)
            w.insert("regindex_nom", {integer(i + 1), text(QString::fromUtf8(kRegIndexes[i][0])),
                                      text(QString::fromUtf8(kRegIndexes[i][1]))});
        for (int i = 0; i < int(cors.size()); ++i) {
            const Correspondent &c = cors[size_t(i)];
            // Turns the fields that makeCorrespondent() may leave empty into nulls.
            auto opt = [](const QString &s) { return s.isEmpty() ? Value() : Value(s); };
            w.insert("coresp", {integer(i + 1), text(c.name), integer(c.type), opt(c.addr), opt(c.city), opt(c.pcode),
                                text(c.egn), opt(c.phone), opt(c.email), opt(c.coment)});
        }
        // Looks the type up by its text. A type missing from kDocTypes gives null, while the text
        // itself is still written in the next column.
        auto docTypeId = [](const QString &type) {
            for (int i = 0; i < int(std::size(kDocTypes)); ++i)
                if (type == QString::fromUtf8(kDocTypes[i]))
                    return Value(qint64(i + 1));
            return Value();
        };
        // Position to id, with a negative position meaning nobody.
        auto emp = [](int i) { return i < 0 ? Value() : Value(qint64(i + 1)); };
        for (const Document &d : docs) {
            // Values follow the column order of the table, as Writer::insert() requires. Null is
            // used for what is absent, so that it differs from an empty text or a zero.
            w.insert("documents",
                     {integer(d.id), text(d.idtxt), text(d.idsort), integer(d.regind + 1), docTypeId(d.type), text(d.type),
                      text(d.about), dateTime(d.registered), date(d.due), date(d.closed), integer(d.how),
                      integer(d.from + 1), d.extId.isEmpty() ? Value() : text(d.extId), integer(d.icType),
                      emp(d.forEmp), emp(d.registrar), emp(d.exec), emp(d.endUser), integer(d.dest + 1),
                      integer(d.cls + 1), d.comment.isEmpty() ? Value() : text(d.comment),
                      d.invoice.isEmpty() ? Value() : text(d.invoice), d.hasPrice ? Value(d.price) : Value(),
                      optInt(d.oldOur), d.oldIdtxt.isEmpty() ? Value() : text(d.oldIdtxt),
                      d.suspended ? text(QStringLiteral("S")) : Value(), date(d.suspendedUntil), optInt(d.service)});
        }

        // Further correspondents: co-signers of a complaint, copies to institutions.
        for (const Document &d : docs) {
            if (!rng.percent(15))
                continue;
            // Holds correspondents already chosen for this document, so the same pair of document
            // and correspondent is not written twice.
            std::vector<int> extra;
            if (rng.percent(20))
                extra.push_back(d.from); // hosts often list the main one here too
            const int n = rng.range(1, 3);
            // Repeats and the main correspondent are dropped without a new draw, so fewer than n
            // may remain, possibly none.
            for (int k = 0; k < n; ++k) {
                const int c = rng.below(corCount);
                if (c != d.from && std::find(extra.begin(), extra.end(), c) == extra.end())
                    extra.push_back(c);
            }
            for (int c : extra)
                w.insert("doccor", {integer(d.id), integer(c + 1)});
        }

        // 4. Resolutions from the document's final state.
        for (const Document &d : docs) {
            int n;
            if (d.how == 0 && !d.oldOur) {
                // Received first documents get none, one, two or three resolutions with 5, 55, 30
                // and 10 percent. Follow-ups and documents we sent get at most one.
                const int r = rng.below(100);
                n = r < 5 ? 0 : r < 60 ? 1 : r < 90 ? 2 : 3;
            } else {
                n = rng.percent(30) ? 1 : 0;
            }
            const QDate reg = d.registered.date();
            for (int k = 1; k <= n; ++k) {
                // At most two days, and no more than have passed since the registration, so a
                // resolution is never dated after today. For a document registered today the range
                // is 0 to 0.
                const int lag = rng.range(0, int(std::min<qint64>(2, reg.daysTo(today))));
                // On the same day the time is counted from the registration, so the resolution
                // cannot come before it. On a later day any time from 09:00 to 16:00 will do.
                const QDateTime req = lag == 0 ? d.registered.addSecs(60 * rng.range(20, 240))
                                               : at(reg.addDays(lag), rng.range(9 * 60, 16 * 60));
                // The first resolution goes to the document's own executor. Further ones go to an
                // expert of the same department in 60 percent of cases, otherwise of a department
                // drawn at random.
                const int addressee = k == 1 ? d.exec : expertOf(rng, rng.percent(60) ? d.dest : rng.below(8));
                // Three to twenty days after the request, cut back to the document's due date
                // where that is earlier.
                QDate end = req.date().addDays(rng.range(3, 20));
                if (d.due.isValid() && end > d.due)
                    end = d.due;
                if (end < req.date())
                    end = req.date();
                const bool withdrawn = rng.percent(3);
                QString c1, c2;
                QDate ans;
                QDateTime accepted;
                if (rng.percent(90))
                    accepted = req.addSecs(3600 * rng.range(1, 30));
                if (d.suspended) {
                    if (rng.percent(60))
                        c1 = QStringLiteral("S");
                } else if (d.closed.isValid()) {
                    // A closed document has its resolutions answered between the request and the
                    // closing. The closing can be earlier than a request made a day or two after
                    // registration; hi is then raised to lo and the answer falls on the request
                    // date.
                    const QDate lo = req.date(), hi = std::max(lo, d.closed);
                    ans = lo.addDays(rng.range(0, int(lo.daysTo(hi))));
                } else if (rng.percent(40)) {
                    // For an open document the answer may come up to ten days after the
                    // resolution's term, but not after today.
                    const QDate lo = req.date(), hi = std::max(lo, std::min(today, end.addDays(10)));
                    ans = lo.addDays(rng.range(0, int(lo.daysTo(hi))));
                }
                if (ans.isValid() && ans > today)
                    ans = today;
                if (rng.percent(4))
                    c2 = QStringLiteral("S");
                if (accepted.isValid() && accepted.date() > today)
                    accepted = at(today, 16 * 60);
                const int who = addressee;
                // The third value is -1 for a withdrawn resolution and k - 1 otherwise. The
                // manager and the two texts are drawn inside the braces, from left to right, so
                // reordering these values also changes the draws.
                w.insert("resols",
                         {integer(d.id), integer(k), integer(withdrawn ? -1 : k - 1), integer(who + 1),
                          text(QString::fromUtf8(kEmployees[who].name)), integer(kEmployees[who].dest + 1),
                          integer(employeeWithRole(rng, 0) + 1), text(QString::fromUtf8(rng.pick(kRequestTexts))),
                          text(QString::fromUtf8(rng.pick(kResolutionTexts))), integer(d.registrar + 1), dateTime(req),
                          dateTime(accepted), date(end), date(ans), c1.isEmpty() ? Value() : text(c1),
                          c2.isEmpty() ? Value() : text(c2)});
            }
        }

        // Attached files: version 0 is current, some keep the version they replaced.
        for (const Document &d : docs) {
            if (!rng.percent(35))
                continue;
            const int n = rng.range(1, 3);
            for (int k = 1; k <= n; ++k) {
                const QString base = QString::fromUtf8(rng.pick(kFileNames));
                const QString fname = QStringLiteral("%1_%2.%3").arg(base, d.idtxt, QString::fromUtf8(rng.pick(kFileExts)));
                // The inner loop then writes version 0, and for 15 percent of the files also
                // version 1, the one it replaced.
                const int versions = rng.percent(15) ? 2 : 1;
                for (int v = 0; v < versions; ++v) {
                    // Each version number goes one day further back, so the replaced version is
                    // older than the current one: the drawn minutes differ by less than two hours,
                    // the versions by a day.
                    const QDateTime added = d.registered.addSecs(60 * rng.range(5, 120) - 3600 * 24 * v);
                    QString coment = QStringLiteral("Добавен на %1 от %2")
                                         .arg(added.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                              QString::fromUtf8(kEmployees[d.registrar].name));
                    if (rng.percent(20))
                        coment = QStringLiteral("Сканиран оригинал. ") + coment;
                    // Converted to bytes before writing, so that the size column counts UTF-8
                    // bytes and not characters and matches the stored content.
                    const QByteArray data = QStringLiteral("Приложение %1 към документ %2, версия %3\n")
                                                .arg(k).arg(d.idtxt).arg(v).toUtf8();
                    // The note is drawn here, and addSignatures() later reads it back. It is drawn
                    // for each version separately, so two versions of a file can carry different
                    // notes.
                    w.insert("ftp_storage",
                             {integer(d.id), integer(k), integer(0), integer(v), text(fname), text(coment),
                              rng.percent(40) ? text(QString::fromUtf8(rng.pick(kFileNotes))) : Value(),
                              integer(data.size()), Value(data)});
                }
            }
        }

        // Internal documents written about registered documents, in date order.
        for (int i = 0; i < int(std::size(kIntDocTypes)); ++i)
            w.insert("intdoc_types", {integer(i + 1), text(QString::fromUtf8(kIntDocTypes[i].name))});
        // doc is a document id, while type and author are positions.
        struct Internal { QDateTime at; int doc, type, author; };
        std::vector<Internal> internals;
        // One for every five documents, so fewer than five documents give none. The same document
        // may be drawn more than once.
        for (int i = 0; i < count / 5; ++i) {
            const Document &d = docs[size_t(rng.below(count))];
            QDateTime t = d.registered.addSecs(3600 * 24 * rng.range(0, 5) + 60 * rng.range(10, 90));
            // A date past today is moved to today between 16:00 and 16:59, which spreads the moved
            // ones over an hour.
            if (t.date() > today)
                t = at(today, 16 * 60 + rng.below(60));
            internals.push_back({t, d.id, rng.below(int(std::size(kIntDocTypes))), d.exec});
        }
        // Entries with equal times differ in document and type, so their order matters. A stable
        // sort keeps them as drawn, while std::sort could order them differently from one library
        // to the next.
        std::stable_sort(internals.begin(), internals.end(), [](const Internal &a, const Internal &b) { return a.at < b.at; });
        // Counted after the sort, so that within each type the numbers rise with the date.
        std::vector<int> intSerial(std::size(kIntDocTypes), 0);
        for (int i = 0; i < int(internals.size()); ++i) {
            const Internal &n = internals[size_t(i)];
            const Document &d = docs[size_t(n.doc - 1)];
            w.insert("intdocs", {integer(i + 1),
                                 text(QStringLiteral("%1-%2").arg(QString::fromUtf8(kIntDocTypes[n.type].prefix))
                                          .arg(++intSerial[size_t(n.type)])),
                                 dateTime(n.at), integer(n.type + 1), integer(n.doc), integer(n.author + 1),
                                 text(QStringLiteral("%1 по %2").arg(QString::fromUtf8(kIntDocTypes[n.type].name), d.idtxt))});
        }
        // Has to come after the documents and files, which it reads back, and before the commit,
        // so that a failure here undoes the whole registry.
        addSignatures(db, w, seed);
        // Inside the try block, so a commit that fails is rolled back too and leaves no
        // transaction open on the caller's connection.
        w.exec("commit");
    } catch (...) {
        // Calls sqlite directly instead of w.exec(), which could throw and replace the exception
        // being handled. The result is ignored for the same reason: the caller should see the
        // original error.
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace pr::sample
