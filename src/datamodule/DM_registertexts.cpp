// Field text rules of the document reports: raw document columns turned into
// the sentences the document register prints.
#include "datamodule/DM_r.h"

#include "platform/common/error.h"

namespace {
[[noreturn]] void notYet(const char *rule) {
    throw pr::Error(QStringLiteral("the text rule %1 is not available in this version").arg(QLatin1String(rule)));
}
} // namespace

QString TDM_i::f_doc_stflag(const pr::db::Field &, bool) { notYet("f_doc_stflag"); }
QString TDM_i::f_doc_dtzav(const pr::db::Field &, bool) { notYet("f_doc_dtzav"); }
QString TDM_i::f_doc_dtclose(const pr::db::Field &, bool) { notYet("f_doc_dtclose"); }
QString TDM_i::f_fromcor(const pr::db::Field &, bool) { notYet("f_fromcor"); }
