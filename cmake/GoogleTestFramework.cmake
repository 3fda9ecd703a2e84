# GoogleTest for the Linux tests. A native build uses the installed package
# (Debian's libgtest-dev and libgmock-dev). A cross build for another Linux
# processor compiles GoogleTest from Debian's source package (googletest, in
# /usr/src/googletest) with the cross compiler, so no foreign-architecture
# packages are needed.
if(CMAKE_CROSSCOMPILING)
  set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${GOOGLETEST_SOURCE_DIR}: install the googletest package")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Its targets come with the names of the installed package (GTest::gtest, GTest::gtest_main).
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GCC 12 reports a false overlap in one of its string copies (-Wrestrict).
  target_compile_options(gtest PRIVATE -Wno-restrict)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
