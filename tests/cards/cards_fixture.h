#pragma once
// A small registry on the sample schema, with the documents the card cases need.
#include <sqlite3.h>

#include <QString>
#include <gtest/gtest.h>

#include "sample.h"

namespace cardtest {

// 10: received from Иван Петров, who is also a further correspondent, with
//     Фирма ООД; three resolutions (one addressee twice); two later documents
//     (12 received from a 35-character name in a 25-character city, 13 sent).
// 11: sent to Фирма ООД; blank comment, tiny fee, no class or executor.
// 12, 13: the later documents of 10; 12 has no fee at all.
// 14: its main correspondent is missing; one further correspondent.
// 15: no registration date ('' reads as null; the column takes no null); a later document of 14.
inline const char *kRegistry = R"sql(
insert into resolutors_nom(res_id, res_txt) values (1, 'Петя Добрева'), (2, 'Георги Иванов');
insert into classtype_nom values (1, 'Спешни');
insert into coresp(Cor_Id, Cor_Name, Cor_City) values
  (1, 'Иван Петров', 'София'), (2, 'Фирма ООД', 'Пловдив'),
  (3, 'Сдружение за развитие на Родопа ООД', 'Долна баня край Самоков 2'),
  (4, 'Без град', NULL);
insert into documents(Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav, doc_dtend, Doc_How, doc_from, Doc_EXTID,
                      doc_req, doc_exec, doc_class, doc_str1, doc_fnum, doc_price, doc_old_our) values
  (10, '94-00-10', 'Писмо', 'Искане за достъп', '2026-03-14 09:30:00', '2026-04-01', 0, 1, 'ВХ-5',
   2, 1, 1, '  с приложение', 'F-1', 12.5, NULL),
  (11, '94-00-11', 'Отговор', 'Отговор на писмо', '2026-03-15 10:00:00', NULL, 1, 2, NULL,
   NULL, NULL, NULL, '   ', NULL, 0.005, NULL),
  (12, '94-00-12', 'Писмо', 'Допълнение', '2026-03-20 08:00:00', NULL, 0, 3, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, 10),
  (13, '94-00-13', 'Отговор', 'Уведомление', '2026-03-21 08:00:00', NULL, 1, 2, NULL,
   NULL, NULL, NULL, NULL, NULL, 0, 10),
  (14, '94-00-14', 'Писмо', 'Без подател', '2026-03-22 08:00:00', NULL, 0, 99, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (15, '94-00-15', 'Писмо', 'Без дата', '', NULL, 1, 2, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, 14);
insert into doccor values (10, 1), (10, 2), (14, 4);
insert into resols(res_id, res_num, Res_ResName, res_txt) values
  (10, 1, 'Петя Добрева', 'За становище.'), (10, 2, 'Георги Иванов', 'За сведение.'),
  (10, 3, 'Петя Добрева', 'Да се отговори в срок.');
)sql";

inline sqlite3 *openRegistry() {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    pr::sample::createSchema(db);
    char *err = nullptr;
    if (sqlite3_exec(db, kRegistry, nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << err;
        sqlite3_free(err);
    }
    return db;
}

} // namespace cardtest
