// Writes the reference's page of the columns each host query must give, from
// the table the reports check those queries against.
#include <cstdio>

#include "reports/hostcolumns.h"

int main() {
    std::fputs(pr::reports::hostColumnsMarkdown().toUtf8().constData(), stdout);
    return 0;
}
