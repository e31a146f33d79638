# CMake generated Testfile for 
# Source directory: /work/main
# Build directory: /work/main/build-i18n
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("src/platform/settings")
subdirs("src/platform/db")
subdirs("src/platform/catalog")
subdirs("src/platform/ui")
subdirs("src/platform/report/output")
subdirs("src/platform/report")
subdirs("src")
subdirs("locale")
subdirs("sample")
subdirs("tools/printara")
subdirs("tests")
subdirs("bench")
