# What a host developer links against (pkg-config and a CMake package) and the
# Debian packages, named as Debian names them:
#   libprintara1     the library and its catalogues (Multi-Arch: same)
#   libprintara-dev  header, printara.pc, CMake files, the example host
#   printara         the command-line host and its manual page
#   printara-doc     the API reference
# Each package's documentation folder holds its copyright, changelog.Debian.gz
# and the project's changelog.
include(CMakePackageConfigHelpers)

set(PRINTARA_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian packages, \"Name <address>\"; packaging refuses without one")
set(PRINTARA_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian packages (left out when empty)")
set(PRINTARA_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the packages' version")

# pkg-config: the folders by their full names, so that pkg-config recognises
# the compiler's own ones under /usr and leaves them out (-lPrintara only). A
# DESTDIR stage is read with PKG_CONFIG_SYSROOT_DIR.
configure_file(${CMAKE_CURRENT_LIST_DIR}/printara.pc.in ${CMAKE_BINARY_DIR}/printara.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/printara.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

set(PR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Printara)
install(EXPORT PrintaraTargets NAMESPACE Printara:: DESTINATION ${PR_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PrintaraConfig.cmake.in
  ${CMAKE_BINARY_DIR}/PrintaraConfig.cmake INSTALL_DESTINATION ${PR_CMAKE_DIR})
# Same major version, same interface: the soname says so too.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/PrintaraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/PrintaraConfig.cmake ${CMAKE_BINARY_DIR}/PrintaraConfigVersion.cmake
  DESTINATION ${PR_CMAKE_DIR} COMPONENT dev)

# The example hosts, with the Makefile, for host developers: all of examples/.
file(GLOB PR_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
install(FILES ${PR_EXAMPLES}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libprintara-dev/examples COMPONENT dev)

# --- Documentation files of every package ----------------------------------
set(PR_PKG_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PR_DEBIAN_VERSION ${PROJECT_VERSION}-${PRINTARA_DEBIAN_REVISION})
set(PR_PACKAGES libprintara1 libprintara-dev printara printara-doc)
set(PR_COMPONENT_libprintara1 runtime)
set(PR_COMPONENT_libprintara-dev dev)
set(PR_COMPONENT_printara cli)
set(PR_COMPONENT_printara-doc doc)

# copyright in the machine-readable format, the licence from LICENSE (its
# text after the copyright line), each line indented, blank ones as " .".
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE PR_LICENSE_LINES)
set(PR_LICENSE_TEXT "")
set(PR_IN_TEXT OFF)
foreach(line IN LISTS PR_LICENSE_LINES)
  if(PR_IN_TEXT)
    if(line STREQUAL "")
      string(APPEND PR_LICENSE_TEXT " .\n")
    else()
      string(APPEND PR_LICENSE_TEXT " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright")
    set(PR_IN_TEXT ON)
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" PR_LICENSE_TEXT "${PR_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" PR_LICENSE_TEXT "${PR_LICENSE_TEXT}")
if(PRINTARA_PACKAGE_HOMEPAGE)
  set(PR_COPYRIGHT_SOURCE "Source: ${PRINTARA_PACKAGE_HOMEPAGE}\n")
else()
  set(PR_COPYRIGHT_SOURCE "")
endif()
configure_file(${CMAKE_SOURCE_DIR}/debian/copyright.in ${PR_PKG_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

# The changelogs, compressed without a time stamp so that every build (and
# every architecture of Multi-Arch: same) gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(PR_DOC_OUTPUTS ${PR_PKG_DIR}/changelog.gz)
add_custom_command(OUTPUT ${PR_PKG_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${PR_PKG_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
if(PRINTARA_PACKAGE_MAINTAINER)
  configure_file(${CMAKE_SOURCE_DIR}/debian/changelog.in ${PR_PKG_DIR}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${PR_PKG_DIR}/changelog.Debian.gz
    COMMAND ${GZIP} -9nc ${PR_PKG_DIR}/changelog.Debian > ${PR_PKG_DIR}/changelog.Debian.gz
    DEPENDS ${PR_PKG_DIR}/changelog.Debian VERBATIM)
  list(APPEND PR_DOC_OUTPUTS ${PR_PKG_DIR}/changelog.Debian.gz)
endif()
add_custom_target(pr_package_docs ALL DEPENDS ${PR_DOC_OUTPUTS})

# A package's lintian overrides, where it has any: an override file added or
# taken away configures the build again.
file(GLOB PR_LINTIAN_OVERRIDES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/debian/*.lintian-overrides)
foreach(pkg IN LISTS PR_PACKAGES)
  install(FILES ${PR_PKG_DIR}/copyright ${PR_DOC_OUTPUTS}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${PR_COMPONENT_${pkg}})
  if(${CMAKE_SOURCE_DIR}/debian/${pkg}.lintian-overrides IN_LIST PR_LINTIAN_OVERRIDES)
    install(FILES ${CMAKE_SOURCE_DIR}/debian/${pkg}.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${pkg} COMPONENT ${PR_COMPONENT_${pkg}})
  endif()
endforeach()

# --- Control files of libprintara1 ------------------------------------------
# shlibs: a host built against 1.x runs with any later 1.x, and one built
# against this version needs its exports. symbols: every version node and its
# names, from the map itself so the two never disagree; a node PRINTARA_M.N is
# there from version M.N on, the first node PRINTARA_M from M.0.
set(PR_SONAME libPrintara.so.${PROJECT_VERSION_MAJOR})
file(READ ${CMAKE_SOURCE_DIR}/src/boundary/printara.map PR_MAP)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" PR_MAP "${PR_MAP}")
# The map's semicolons would split CMake's lists: the nodes are read without them.
string(REPLACE ";" " " PR_MAP "${PR_MAP}")
string(REGEX MATCHALL "[A-Za-z0-9_.]+[ \t\n]*{[^}]*}" PR_NODES "${PR_MAP}")
if(NOT PR_NODES)
  message(FATAL_ERROR "src/boundary/printara.map has no version node")
endif()
set(PR_SYMBOLS "${PR_SONAME} libprintara1 #MINVER#\n* Build-Depends-Package: libprintara-dev\n")
foreach(pr_node_text IN LISTS PR_NODES)
  string(REGEX MATCH "^([A-Za-z0-9_.]+)[ \t\n]*{[ \t\n]*global:([^}]*)}$" PR_NODE_MATCH "${pr_node_text}")
  set(pr_node ${CMAKE_MATCH_1})
  string(REGEX REPLACE "local:.*" "" pr_names "${CMAKE_MATCH_2}")
  if(pr_node MATCHES "^PRINTARA_${PROJECT_VERSION_MAJOR}$")
    set(pr_since ${PROJECT_VERSION_MAJOR}.0)
  elseif(pr_node MATCHES "^PRINTARA_${PROJECT_VERSION_MAJOR}\\.([0-9]+)$" AND CMAKE_MATCH_1 LESS_EQUAL PROJECT_VERSION_MINOR)
    set(pr_since ${PROJECT_VERSION_MAJOR}.${CMAKE_MATCH_1})
  else()
    message(FATAL_ERROR "src/boundary/printara.map: the node ${pr_node} is not PRINTARA_${PROJECT_VERSION_MAJOR} nor "
                        "PRINTARA_${PROJECT_VERSION_MAJOR}.N of a minor version up to ${PROJECT_VERSION}")
  endif()
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" pr_exports "${pr_names}")
  if(NOT pr_exports)
    message(FATAL_ERROR "src/boundary/printara.map: the node ${pr_node} exports nothing")
  endif()
  list(SORT pr_exports)
  string(APPEND PR_SYMBOLS " ${pr_node}@${pr_node} ${pr_since}\n")
  foreach(pr_sym IN LISTS pr_exports)
    string(APPEND PR_SYMBOLS " ${pr_sym}@${pr_node} ${pr_since}\n")
  endforeach()
endforeach()
file(WRITE ${PR_PKG_DIR}/control/symbols "${PR_SYMBOLS}")
file(WRITE ${PR_PKG_DIR}/control/shlibs
  "libPrintara ${PROJECT_VERSION_MAJOR} libprintara1 (>= ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})\n")
# The loader's cache is refreshed by dpkg's trigger, not by maintainer scripts.
file(WRITE ${PR_PKG_DIR}/control/triggers "activate-noawait ldconfig\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/boundary/printara.map)

# A stripped install (cpack, cmake --install --strip) also drops the compiler's
# notes, as Debian's own packaging does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    set(pr_lib \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
    file(GLOB pr_modules \"\${pr_lib}/printara/*.so\")
    foreach(f \"\${pr_lib}/libPrintara.so.${PROJECT_VERSION}\" \${pr_modules})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note \"\${f}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT runtime)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/printara\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT cli)

# --- CPack -------------------------------------------------------------------
set(CPACK_PACKAGE_NAME printara)
set(CPACK_PACKAGE_VENDOR "The Printara developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(PRINTARA_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PRINTARA_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_CONTACT "${PRINTARA_PACKAGE_MAINTAINER}")
endif()
if(PRINTARA_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PRINTARA_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PRINTARA_DEBIAN_REVISION})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev cli doc)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libprintara1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# First line the synopsis, then the extended description (lines under 80).
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "report-printing library of a records office
libPrintara lays out the reports of a document registry (registration
cards, registers, processing and signature reports) with its built-in
templates and shows, prints or writes them as PDF.
.
This package holds the shared library and its message catalogues.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# Loaded by name, not linked: the fonts the templates print with.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-extra")
# libpq and unixODBC's driver manager are loaded only when a host picks the
# PostgreSQL or the ODBC driver (their absence is then an error naming the
# package), so a SQLite host does without them.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libpq5, libodbc2, qt6-translations-l10n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PR_PKG_DIR}/control/shlibs ${PR_PKG_DIR}/control/symbols ${PR_PKG_DIR}/control/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libprintara-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "report-printing library of a records office (development files)
The C header printara.h, printara.pc for pkg-config, the CMake package
Printara (find_package(Printara), target Printara::Printara) and
example hosts.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libprintara1 (= ${PR_DEBIAN_VERSION})")
# The header needs nothing but the C library. What the example hosts need
# besides (a C compiler, make, pkg-config, SQLite's and unixODBC's headers,
# the SQLite ODBC driver) is named in their Makefile and suggested here,
# since a host of another database does without.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS
    "printara-doc, gcc | c-compiler, make, pkg-config, libsqlite3-dev, unixodbc-dev, libsqliteodbc")
if(EXISTS ${CMAKE_SOURCE_DIR}/examples/host.py)
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS ", python3")
endif()

set(CPACK_DEBIAN_CLI_PACKAGE_NAME printara)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION "print a records office's reports from the command line
printara loads libPrintara as a records-office host does and prints its
reports from an SQLite registry to the preview, a printer or a PDF file.
It also writes a sample registry and every report as a demonstration.")
set(CPACK_DEBIAN_CLI_PACKAGE_SHLIBDEPS ON)
# It loads the library by its soname at run time, so shlibdeps cannot see it.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libprintara1 (= ${PR_DEBIAN_VERSION})")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME printara-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_DESCRIPTION "report-printing library of a records office (API reference)
The reference of libPrintara's C interface in HTML: every function, its
arguments and failures, the calling order, the settings, and what a
host's database must provide.")
set(CPACK_DEBIAN_DOC_PACKAGE_DEPENDS "libjs-jquery")

# Packaging refuses what would make wrong packages, with the reason; what
# CPack cannot write itself (Multi-Arch) is added to the packages it made.
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackagingCheck.cmake.in ${PR_PKG_DIR}/PackagingCheck.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PR_PKG_DIR}/PackagingCheck.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackagingFinish.cmake)

include(CPack)
