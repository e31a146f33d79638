#pragma once
// A data module over a small in-memory registry of the sample schema, with
// the print functions' output sent to a file and message boxes collected.
#include <sqlite3.h>

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "datamodule/DM_r.h"
#include "platform/settings/settings.h"
#include <optional>
#include "../common/preview_look.h"
#include "platform/ui/ui.h"
#include "reports/frame.h"
#include "sample.h"

namespace othertest {

inline QStringList &messages() {
    static QStringList m;
    return m;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(printara_sample_register_adt2str(db), SQLITE_OK);
        pr::sample::createSchema(db);
        pr::settings::Settings s;
        s.regional = {"dd.MM.yyyy", "HH:mm", "HH:mm:ss", QChar(',')};
        s.orgShortName = QStringLiteral("ОБЩИНА ПРИМЕР");
        s.orgFullName = QStringLiteral("Община Пример, отдел „Деловодство“");
        pr::settings::setCurrent(s);
        messages().clear();
        log.emplace([](const QString &, const QString &text) { messages() << text; });
        DM_i = std::make_unique<TDM_i>();
        DM_i->rave_DB.adopt(db, "sqlite");
        toFile("out.pdf");
    }
    void TearDown() override {
        DM_i.reset();
        log.reset();
        pr::settings::setCurrent(pr::settings::Settings{});
        sqlite3_close(db);
    }
    void exec(const QString &sql) {
        char *err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << err;
    }
    // The next report goes to this file of the test's folder.
    void toFile(const QString &name) {
        out = dir.filePath(name);
        DM_i->RvS.defaultDestination = pr::report::Destination::File;
        DM_i->RvS.outputFile = out;
    }
    TDM_i &dm() { return *DM_i; }

    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    std::optional<ptest::MessageLog> log;
    QString out;
};

} // namespace othertest
