// Field text rules of the document reports: raw document columns turned into
// the sentences the processing report prints.
#include "datamodule/DM_r.h"

#include "platform/common/error.h"

namespace {
[[noreturn]] void notYet(const char *rule) {
    throw pr::Error(QStringLiteral("the text rule %1 is not available in this version").arg(QLatin1String(rule)));
}
} // namespace

QString TDM_i::s_fromcor(const pr::db::Field &, bool) { notYet("s_fromcor"); }
QString TDM_i::s_reszav(const pr::db::Field &, bool) { notYet("s_reszav"); }
QString TDM_i::f_res_c1(const pr::db::Field &, bool) { notYet("f_res_c1"); }
