#pragma once
// The chart form: owns the two statistics tables the charts draw. It is never shown.
#include "platform/db/dataset.h"

class TdllChart {
public:
    TdllChart();
    pr::db::MemoryTable rxtDocStat;
    pr::db::MemoryTable rxtResState;
};
