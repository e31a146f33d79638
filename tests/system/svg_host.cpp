// SVG pictures as a host meets them through the shared library, drawn into the
// PDF: a sheet whose template (a local override) shows a picture field of the
// host's query, first empty, then an SVG of one blue square.
// Usage: svg_host LIBRARY WORKDIR. Exits non-zero on any fault.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "host_api.h"

namespace {

int fail(const std::string &what) { return hostFailure("svg_host", what.c_str()); }

bool write(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// The correspondent sheet with one picture field: 60 x 30 mm at the top left.
const char *kTemplate = R"(template cor_repU
  paper code=256 width=210 height=110 orientation=portrait
  dataview DataView1 connection=RvDataSetConnection1
    field S_NAME type=text size=201
    field PIC type=graphic size=30
  page Page1
    datatext Name left=100 top=80 width=60 view=DataView1 expr="S_NAME" size=9
    metafile Picture left=10 top=10 width=60 height=30 view=DataView1 field=PIC
)";

// The sheet's own columns and the picture.
std::string sheetQuery(const char *picture) { return std::string(kConstantSheetQuery) + ", " + picture + " PIC"; }

const char *kBlueSquares =
    "cast('<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\">"
    "<rect width=\"20\" height=\"10\" fill=\"#0000ff\"/></svg>' as blob)";

// Pixels of pure blue in the PDF's first page at 20 dpi (pdftoppm), -1 when it
// cannot be rendered.
long bluePixels(const std::string &pdf) {
    const std::string cmd = "pdftoppm -r 20 -f 1 -l 1 '" + pdf + "'";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe)
        return -1;
    int w = 0, h = 0, max = 0;
    if (std::fscanf(pipe.get(), "P6 %d %d %d", &w, &h, &max) != 3 || max != 255 || std::fgetc(pipe.get()) == EOF)
        return -1;
    long blue = 0, seen = 0;
    unsigned char px[3];
    while (std::fread(px, 1, 3, pipe.get()) == 3) {
        ++seen;
        blue += px[0] < 40 && px[1] < 40 && px[2] > 215;
    }
    return seen == long(w) * h ? blue : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return fail("usage: svg_host LIBRARY WORKDIR");
    const std::string dir = argv[2];
    // The template override comes from a settings file of this test's own.
    mkdir((dir + "/ravefiles").c_str(), 0755);
    mkdir((dir + "/config").c_str(), 0755);
    mkdir((dir + "/config/printara").c_str(), 0755);
    if (!write(dir + "/ravefiles/cor_repU.tpl", kTemplate) ||
        !write(dir + "/config/printara/Printara.ini", "[Templates]\nOverride=yes\n"))
        return fail("cannot write the test's template and settings under " + dir);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    if (chdir(dir.c_str()) != 0)
        return fail("cannot enter " + dir);

    sqlite3 *db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return fail("cannot open the host database");
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeDb(db, sqlite3_close);
    HostApi api;
    if (!api.load(argv[1]))
        return fail("cannot bind the module");
    if (api.initdll(0, db) != 1)
        return fail(std::string("initdll failed: ") + api.lastError());
    const std::string pdf = dir + "/sheet.pdf";
    setenv("PRINTARA_DESTINATION", ("file:" + pdf).c_str(), 1);

    std::remove(pdf.c_str());
    api.printcor_repU(sheetQuery("null").c_str(), 0);
    if (*api.lastError())
        return fail(std::string("the sheet without a picture failed: ") + api.lastError());
    if (const long blue = bluePixels(pdf); blue != 0)
        return fail("the sheet without a picture has " + std::to_string(blue) + " blue pixels (-1: not rendered)");

    std::remove(pdf.c_str());
    api.printcor_repU(sheetQuery(kBlueSquares).c_str(), 0);
    if (*api.lastError())
        return fail(std::string("the sheet with an SVG picture failed: ") + api.lastError());
    // 60 x 30 mm at 20 dpi: about 47 x 24 pixels, edges anti-aliased.
    const long blue = bluePixels(pdf);
    if (blue < 40 * 20 || blue > 50 * 26)
        return fail("the SVG picture is not the 60 x 30 mm blue box: " + std::to_string(blue) + " blue pixels");
    api.freedll();
    return 0;
}
