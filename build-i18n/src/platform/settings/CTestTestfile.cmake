# CMake generated Testfile for 
# Source directory: /work/main/src/platform/settings
# Build directory: /work/main/build-i18n/src/platform/settings
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
