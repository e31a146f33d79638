// The window module's one exported name.
#include "platform/windows/module.h"

extern "C" __attribute__((visibility("default"))) const pr::windows::WindowTable *printara_windows_table(int version) {
    return pr::windows::table(version);
}
