#pragma once
// A small registry in the host's schema for the processing report:
//   300 a closed application (deadline passed), first of a chain; two further
//       correspondents; resolutions 1 (answered), 2 (withdrawn), 3 (unanswered)
//   301 our open answer (Doc_How 1) in the chain of 300, with a correspondent of its own
//   302 a follow-up of 300 with Doc_How 2 and no further correspondents
//   512 a document of its own; 513 its follow-up
//   -7  a document with a negative id
#include <sqlite3.h>

#include <QString>
#include <ostream>
#include <stdexcept>
#include <string>

#include "sample.h"

// Test failures show texts as texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline void rdExec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("fixture: " + m);
    }
}

inline sqlite3 *rdRegistry() {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    pr::sample::createSchema(db);
    printara_sample_register_adt2str(db);
    rdExec(db, R"sql(
insert into destination_nom values (1, 'Канцелария'), (2, 'Устройство на територията');
insert into resolutors_nom (res_id, res_txt) values (1, 'Радка Илиева'), (2, 'Петър Стоянов'), (3, 'Анелия Славова');
insert into coresp (Cor_Id, Cor_Name) values (1, 'Иван Петров'), (2, 'Алфа ООД'), (3, 'Бета ЕАД'), (4, 'Гама АД'),
  (5, 'Мария Колева');
insert into documents (Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav, doc_dtend, doc_dtclose, Doc_How,
                       doc_from, doc_req, doc_EndUser, doc_old_our) values
  (300, '70-00-2', 'Заявление', 'Удостоверение за наследници', '2009-03-10 09:30:00', '2009-03-20', '2009-03-25',
   0, 1, 1, 2, NULL),
  (301, '70-00-2-1', 'Отговор', 'Отговор на 70-00-2', '2009-03-12 10:00:00', NULL, NULL, 1, 5, 2, NULL, 300),
  (302, '70-00-2-2', 'Писмо', 'Допълнение към 70-00-2', '2009-03-13 11:00:00', '2009-04-13', NULL, 2, 1, 1, NULL, 300),
  (512, '94-00-5', 'Жалба', 'Жалба за шум', '2009-05-04 08:00:00', '2009-05-18', NULL, 0, 1, 1, NULL, NULL),
  (513, '94-00-5-1', 'Писмо', 'Допълнение към 94-00-5', '2009-05-06 08:00:00', NULL, NULL, 0, 1, 1, NULL, 512),
  (-7, '94-00-0', 'Жалба', 'Отрицателен номер', '2009-01-02 08:00:00', NULL, NULL, 0, 1, 1, NULL, NULL);
insert into doccor values (300, 2), (300, 3), (301, 4);
insert into resols (res_id, res_num, Res_step, res_pers, Res_ResName, Res_ResGroup, res_request, res_txt_req, res_txt,
                    true_pers, data_req, Res_Accepted, Res_EndDate, data_ans) values
  (300, 1, 0, 3, 'Анелия Славова', 2, 2, 'Да се провери на място.', 'Проверено, без забележки.', 1,
   '2009-03-11 10:00:00', '2009-03-11 14:00:00', '2009-03-18', '2009-03-17'),
  (300, 2, -1, 3, 'Анелия Славова', 2, 2, 'Оттеглена заявка', 'Оттеглена', 1,
   '2009-03-11 11:00:00', NULL, '2009-03-18', NULL),
  (300, 3, 1, 3, 'Анелия Славова', 2, 2, 'Да се изготви отговор.', 'Очаква се.', 1,
   '2009-03-12 09:00:00', NULL, '2009-03-19', NULL),
  (301, 1, 0, 1, 'Радка Илиева', 1, 2, 'Да се изпрати.', 'Изпратено.', 2,
   '2009-03-12 11:00:00', '2009-03-12 12:00:00', '2009-03-13', '2009-03-12');
)sql");
    return db;
}
