# What `cmake --install` puts in place:
#   include/quarnel.h
#   the shared library (libquarnel.so.N on Linux; Quarnel.dll with its import
#   library and .def file on Windows) and, with QUARNEL_INSTALL_STATIC, a
#   static libquarnel.a
#   lib/cmake/Quarnel: the package configuration and version files
#   lib/pkgconfig/quarnel.pc
#   quarnel-encode, and on Windows Tidewell.exe
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(QUARNEL_INSTALL_STATIC "Also build and install the static library libquarnel.a" OFF)

set(QUARNEL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quarnel)

target_include_directories(quarnel_headers INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set(QUARNEL_EXPORTED_TARGETS quarnel quarnel_headers)

if(QUARNEL_INSTALL_STATIC)
  # The same objects as the shared library; consumers define QUARNEL_STATIC so
  # that the header does not ask for a DLL import.
  add_library(quarnel_static STATIC $<TARGET_OBJECTS:quarnel_core> $<TARGET_OBJECTS:quarnel_band>)
  set_target_properties(quarnel_static PROPERTIES OUTPUT_NAME quarnel)
  target_link_libraries(quarnel_static PUBLIC quarnel_headers)
  target_compile_definitions(quarnel_static INTERFACE QUARNEL_STATIC)
  list(APPEND QUARNEL_EXPORTED_TARGETS quarnel_static)
endif()

install(TARGETS ${QUARNEL_EXPORTED_TARGETS}
  EXPORT QuarnelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/jpeg/api/quarnel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/jpeg/api/quarnel.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT QuarnelTargets NAMESPACE Quarnel:: DESTINATION ${QUARNEL_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuarnelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QuarnelConfig.cmake
  INSTALL_DESTINATION ${QUARNEL_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QuarnelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QuarnelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QuarnelConfigVersion.cmake
  DESTINATION ${QUARNEL_PACKAGE_DIR})

# The .pc file finds its prefix from its own place, so the installed tree can move.
file(RELATIVE_PATH QUARNEL_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quarnel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quarnel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quarnel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET quarnel-encode)
  if(NOT WIN32)
    # The installed program finds the installed library wherever the tree is.
    set_target_properties(quarnel-encode PROPERTIES
      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS quarnel-encode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET Tidewell)
  install(TARGETS Tidewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
