# Usage: cmake "-DOBJECTS=lib.a;a.o;b.o" -P check_static_names.cmake
# Fails unless every global name the library's static objects define is a
# public one (Jpeg_EncodeStart, Quarnel_*) or lies in the namespace quarnel: a
# program linking libquarnel.a may then have its own EncodeStatus, SetUpContext
# or EncodeBlock.
set(public Jpeg_EncodeStart Quarnel_CpuLevel Quarnel_EncodeRows Quarnel_EncoderSize
  Quarnel_MaxStreamSize Quarnel_StartEncoder Quarnel_StartEncoderInMemory
  Quarnel_StartEncoderWithRestarts Quarnel_StatusText
  Quarnel_EndSegment Quarnel_JoinSegments Quarnel_McuRowCount Quarnel_McuRowHeight
  Quarnel_PlaceSegment Quarnel_StartSegment)
execute_process(COMMAND nm -C --defined-only -g ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECTS}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(strays "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; archive member headers ("x.o:") and blank lines carry no type.
  if(NOT line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +(.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^((guard variable for|typeinfo for|typeinfo name for|vtable for) )?quarnel::")
    continue()
  endif()
  # What the toolchain adds: AddressSanitizer's marker of a global of the
  # namespace (its mangled name), and the reference to the C++ runtime's
  # exception personality.
  if(name MATCHES "^__odr_asan\\._ZN7quarnel" OR name STREQUAL "DW.ref.__gxx_personality_v0")
    continue()
  endif()
  list(FIND public "${name}" index)
  if(index EQUAL -1)
    list(APPEND strays "${name}")
  endif()
endforeach()
if(strays)
  list(REMOVE_DUPLICATES strays)
  message(FATAL_ERROR "global names outside the namespace quarnel: ${strays}")
endif()
