# CMake generated Testfile for 
# Source directory: /work/main/src/i18n
# Build directory: /work/main/build-i18n/src/i18n
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
