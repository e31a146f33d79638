#include "reports/hostcolumns.h"

#include "platform/common/error.h"
#include "platform/db/dataset.h"

namespace pr::reports {

namespace {

using N = Needed;

// In the order the sheet reads them: the first missing one is the one named.
constexpr HostColumn kCorrespondent[] = {
    {"S_NAME", "text", "the sender's name"},
    {"S_ADDR", "text", "the sender's address"},
    {"S_City", "text", "the sender's city"},
    {"S_PCode", "text", "the sender's postcode"},
    {"R_NAME", "text", "the recipient's name"},
    {"R_ADDR", "text", "the recipient's address"},
    {"R_City", "text", "the recipient's city"},
    {"R_PCode", "text", "the recipient's postcode"},
    {"R_COMENT", "text", "the recipient's comment (read only when withComment is 1)", N::WithComment},
};

constexpr HostColumn kDaily[] = {
    {"DOC_TXTTYPE", "text", "the kind of document"},
    {"DOC_IDTXT", "text", "the registration index"},
    {"DOC_DTZAV", "date and time", "when it was registered"},
    {"DOC_EXTID", "text", "the sender's own number of the document"},
    {"DEST_TXT", "text", "to whom it is directed"},
    {"COR_NAME", "text", "the correspondent"},
    {"DOC_ABOUT", "long text", "what it is about"},
};

constexpr HostColumn kInternal[] = {
    {"IDT_NAME", "text", "the kind of internal document"},
    {"IDS_IDTXT", "text", "its index"},
    {"IDS_DATA", "date and time", "its date"},
    {"DOC_IDTXT", "text", "the index of the registered document it belongs to"},
    {"COR_NAME", "text", "the correspondent"},
};

// The statistics rows (one per document and resolution, in document order)
// that the charts count.
constexpr HostColumn kStatistics[] = {
    {"doc_id", "integer", "the document; its rows follow each other"},
    {"Doc_STflag", "text", "\"S\" when the document is suspended"},
    {"doc_dtclose", "date", "when it was closed (null: open)"},
    {"doc_dtend", "date", "its deadline"},
    {"res_num", "integer", "the resolution (null: the document has none)"},
    {"doc_service", "integer", "0: the resolutions were given by hand; otherwise created automatically"},
    {"res_c1", "text", "\"S\" when the resolution is suspended"},
    {"data_ans", "date", "when the resolution was answered"},
    {"Res_EndDate", "date", "the resolution's deadline"},
};

constexpr HostColumn kRegisterDocuments[] = {
    {"DOC_ID", "integer", "the document: the resolutions query's :doc_id"},
    {"DOC_IDTXT", "text", "the registration index"},
    {"DOC_DTZAV", "date and time", "when it was registered"},
    {"DOC_DTEND", "date", "its deadline (the state line)"},
    {"DOC_DTCLOSE", "date", "when it was closed (null: open)"},
    {"DOC_ABOUT", "long text", "what it is about"},
    {"DOC_TXTTYPE", "text", "the kind of document"},
    {"FROMCOR", "text", "the correspondent"},
    {"DOC_HOW", "integer", "0 incoming, otherwise outgoing (the correspondent line)"},
    {"DOC_STFLAG", "text", "\"S\" when the document is suspended (the state line)"},
};

constexpr HostColumn kRegisterResolutions[] = {
    {"RES_NUM", "integer", "the resolution's number"},
    {"RES_C1", "text", "\"S\" when it is suspended"},
    {"NAME1", "text", "to whom it is addressed"},
    {"NAME2", "text", "who asked for it"},
    {"NAME3", "text", "who carried it out"},
    {"RESOLS_TXT", "long text", "the resolution"},
    {"RES_TXT_REQ", "long text", "the request"},
    {"DATA_REQ", "date and time", "when it was asked for"},
    {"DATA_ANS", "date", "when it was answered"},
    {"RES_ACCEPTED", "date and time", "when it was accepted"},
    {"resDest", "text", "the group it is directed to"},
};

constexpr HostText kTexts[] = {
    {"printcor_repU", "sql", kCorrespondent},
    {"printDayrep_U", "documentsSql", kDaily},
    {"printIntDocRep", "sql", kInternal},
    {"printrep2_doc", "statisticsSql", kStatistics, N::WithCharts},
    {"printrep2_doc", "documentsSql", kRegisterDocuments},
    {"printrep2_doc", "resolutionsSql", kRegisterResolutions},
    {"printpers_repU", "statisticsSql", kStatistics},
};

bool needed(Needed n, bool withComment, bool withCharts) {
    switch (n) {
    case Needed::Always: return true;
    case Needed::WithComment: return withComment;
    case Needed::WithCharts: return withCharts;
    }
    return true;
}

} // namespace

void requireColumns(const pr::db::DataSet &q, const char *exportName, const char *argument, bool withComment,
                    bool withCharts) {
    for (const HostText &t : kTexts) {
        if (qstrcmp(t.exportName, exportName) != 0 || qstrcmp(t.argument, argument) != 0)
            continue;
        if (!needed(t.needed, withComment, withCharts))
            return;
        for (const HostColumn &c : t.columns) {
            if (!needed(c.needed, withComment, withCharts) || q.findField(QString::fromLatin1(c.name)))
                continue;
            throw pr::DbError(QStringLiteral("the query %1 gives no column %2 (%3: %4); a column is found by its "
                                             "name or alias, without regard to case")
                                  .arg(QString::fromLatin1(argument), QString::fromLatin1(c.name),
                                       QString::fromLatin1(c.type), QString::fromLatin1(c.purpose)));
        }
        return;
    }
}

QString hostColumnsMarkdown() {
    QString out = QStringLiteral(
        "# The columns of the host's queries {#host_columns}\n\n"
        "Each report that takes a query text reads these columns of it, found by name\n"
        "or alias without regard to case. A query that lacks one fails the call, naming\n"
        "the first missing column; more columns are allowed.\n");
    const char *shown = nullptr;
    for (const HostText &t : kTexts) {
        if (!shown || qstrcmp(shown, t.exportName) != 0)
            out += QStringLiteral("\n## %1()\n").arg(QString::fromLatin1(t.exportName));
        shown = t.exportName;
        out += QStringLiteral("\n`%1`%2:\n\n| Column | Read as | For |\n|---|---|---|\n")
                   .arg(QString::fromLatin1(t.argument),
                        t.needed == Needed::WithCharts ? QStringLiteral(" (read only when the charts are drawn)")
                                                       : QString());
        for (const HostColumn &c : t.columns)
            out += QStringLiteral("| `%1` | %2 | %3 |\n")
                       .arg(QString::fromLatin1(c.name), QString::fromLatin1(c.type), QString::fromUtf8(c.purpose));
    }
    return out;
}

} // namespace pr::reports
