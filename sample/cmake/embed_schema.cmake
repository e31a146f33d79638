# Writes the schema as a C++ raw string: cmake -DIN=schema.sql -DOUT=sample_schema.h -P embed_schema.cmake
file(READ "${IN}" sql)
string(FIND "${sql}" ")schema\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw-string delimiter )schema\"")
endif()
file(WRITE "${OUT}.tmp" "// Generated from schema.sql; do not edit.\n#pragma once\nstatic const char kSchemaSql[] = R\"schema(${sql})schema\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
