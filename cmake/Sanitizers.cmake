# PRINTARA_SANITIZE=ON: the library, its tools and the whole suite built with
# AddressSanitizer, UndefinedBehaviorSanitizer (float-to-int overflow included)
# and LeakSanitizer (part of ASan on Linux). Needs clang.
#
# The module links with -Wl,--no-undefined; its sanitizer symbols then have to
# come from the shared runtime (-shared-libsan), which every executable of the
# build loads through an rpath to clang's runtime folder.
option(PRINTARA_SANITIZE "Build with ASan, UBSan and LSan (clang)" OFF)
if(PRINTARA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PRINTARA_SANITIZE needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  set(PR_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                   -fno-omit-frame-pointer)
  # Coverage for the fuzzers (fuzz/) in every library they link; cheap for the rest.
  add_compile_options(${PR_SAN_FLAGS} -fsanitize=fuzzer-no-link)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                  OUTPUT_VARIABLE PR_CLANG_RESOURCE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(PR_SAN_RUNTIME_DIR ${PR_CLANG_RESOURCE_DIR}/lib/linux)
  add_link_options(${PR_SAN_FLAGS} -shared-libsan -Wl,-rpath,${PR_SAN_RUNTIME_DIR})
endif()
