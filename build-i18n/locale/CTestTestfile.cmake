# CMake generated Testfile for 
# Source directory: /work/main/locale
# Build directory: /work/main/build-i18n/locale
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
