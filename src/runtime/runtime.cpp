#include "runtime/runtime.h"

uint8_t ReportKind = 0;
QString ReportLogoPath;
