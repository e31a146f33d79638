# CMake generated Testfile for 
# Source directory: /work/main/tools/printara
# Build directory: /work/main/build-i18n/tools/printara
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
