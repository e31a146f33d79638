/*
 * Builds an in-memory SQLite registry and supplies the query texts that select from it. The
 * constructor opens the database, creates the schema and fills the lookup tables before the
 * documents and resolutions that refer to them by number. The object owns the connection and
 * closes it on destruction, so code that borrows db has to be shut down first. The static helpers
 * touch no database: they return SQL for March 2009, or for two empty days of 1990, which the
 * tests pass on to the reports.
 */
#pragma once
// A small registry in the sample schema whose counts are known: four
// documents of March 2009, one with two resolutions. Dates lie far from any
// real today, so the classification holds on whatever day the tests run.
#include <sqlite3.h>

#include <QDate>
#include <QString>
#include <stdexcept>
#include <string>

#include "sample.h"

struct RegisterRegistry {
    RegisterRegistry() {
        sqlite3_open(":memory:", &db);
        pr::sample::createSchema(db);
        printara_sample_register_adt2str(db);
        exec("insert into destination_nom(dest_id, dest_txt) values (1, 'Отдел Архив')");
        exec("insert into resolutors_nom(res_id, res_txt) values (1, 'Иван Петров'), (2, 'Мария Колева')");
        exec("insert into coresp(Cor_Id, Cor_Name) values (1, 'Община Русе'), (2, 'Фирма Бор')");
        // 1 closed five days late; 2 closed in time; 3 open, due 2099; 4 suspended.
        exec("insert into documents(Doc_ID, Doc_IDTXT, doc_txttype, Doc_About, DOC_DTzav, doc_dtend, doc_dtclose,"
             " Doc_How, doc_from, doc_req, Doc_STflag, doc_service) values"
             " (1, '94-00-1', 'Писмо', 'Заявление за достъп', '2009-03-10 09:15:00', '2009-03-20', '2009-03-25', 0, 1, 1, NULL, 0),"
             " (2, '94-00-2', 'Молба', 'Жалба за шум', '2009-03-11', '2009-03-21', '2009-03-21', 1, 2, 1, NULL, 0),"
             " (3, '94-00-3', 'Писмо', 'Покана', '2009-03-12', '2099-01-01', NULL, 0, 1, 2, NULL, 1),"
             " (4, '94-00-4', 'Писмо', 'Спряна преписка', '2009-03-13', '2009-03-14', NULL, 0, 2, 2, 'S', 0)");
        // Document 1 has one resolution answered a day before its deadline of 15 March and one
        // answered three days after it. Document 3 has a single unanswered one; documents 2 and 4
        // have none.
        exec("insert into resols(res_id, res_num, Res_step, res_pers, Res_ResName, Res_ResGroup, res_request,"
             " res_txt_req, res_txt, true_pers, data_req, Res_EndDate, data_ans) values"
             " (1, 1, 0, 2, 'Мария Колева', 1, 1, 'Да се проучи', 'Проучено', 2, '2009-03-10 10:00:00', '2009-03-15', '2009-03-14'),"
             " (1, 2, 0, 2, 'Мария Колева', 1, 1, 'Да се отговори', 'Отговорено', 2, '2009-03-11 10:00:00', '2009-03-15', '2009-03-18'),"
             " (3, 1, 0, 1, 'Иван Петров', 1, 2, 'Да се подготви', NULL, 1, '2009-03-12 10:00:00', '2099-01-01', NULL)");
    }
    ~RegisterRegistry() { sqlite3_close(db); }
    // Throws SQLite's message with the statement appended, so a mismatch with the schema stops the
    // test during construction instead of leaving a half-filled registry.
    void exec(const std::string &sql) {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            throw std::runtime_error(std::string(err ? err : "sqlite") + " in " + sql);
    }
    // The period has to cover the registration dates above, 10 to 13 March, or the counts expected
    // by the tests change.
    static QDate from() { return {2009, 3, 1}; }
    static QDate to() { return {2009, 3, 31}; }
    static QString stat() { return pr::sample::statisticsQuery(from(), to()); }
    static QString docs() { return pr::sample::registerDocumentsQuery(from(), to()); }
    static QString res() { return pr::sample::registerResolutionsQuery(); }
    static QString none() { return pr::sample::statisticsQuery({1990, 1, 1}, {1990, 1, 2}); }
    sqlite3 *db = nullptr;
};
