#include "datamodule/dllCharts.h"

using pr::db::FieldType;

TdllChart::TdllChart()
    : rxtDocStat("rxtDocStat", {{"Key", FieldType::Integer, 0}, {"Title", FieldType::Text, 50}, {"Number", FieldType::Integer, 0}}),
      rxtResState("rxtResState", {{"Key", FieldType::Integer, 0}, {"Title", FieldType::Text, 60}, {"Number", FieldType::Integer, 0}}) {}
