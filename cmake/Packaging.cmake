# What a host developer links against (pkg-config and a CMake package) and the
# Debian packages: "printara" (the library, its catalogues, the command-line host
# and the example settings) and "printara-dev" (header, printara.pc, CMake files).
include(CMakePackageConfigHelpers)

file(RELATIVE_PATH PR_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PR_PREFIX_FROM_PCDIR "${PR_PREFIX_FROM_PCDIR}")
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

set(CPACK_PACKAGE_NAME printara)
set(CPACK_PACKAGE_VENDOR "Printara developers")
set(CPACK_PACKAGE_CONTACT "Printara developers <dev@printara.local>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME printara)
# First line the synopsis, then the extended description.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "report-printing library of the records office
libPrintara.so.${PROJECT_VERSION_MAJOR} lays out the registry's reports with its built-in templates and shows,
prints or writes them as PDF. With its catalogues and the command-line host printara.")
# Shared libraries by dpkg-shlibdeps; what is loaded by name is named here:
# the fonts the templates print with (Qt brings its plugins along).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-extra")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME printara-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "report-printing library of the records office (development files)
The C header printara.h, printara.pc for pkg-config and the CMake package Printara
(find_package(Printara), target Printara::Printara).")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "printara (= ${PROJECT_VERSION})")

include(CPack)
