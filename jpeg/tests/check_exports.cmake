# Usage: cmake -DLIBRARY=path/to/libquarnel.so -P check_exports.cmake
# Fails unless the library's dynamic symbol table defines exactly
# Jpeg_EncodeStart, the band interface's four functions and Quarnel_CpuLevel, and unless it imports no allocation, thread-local storage
# or threading function: an encode runs on the caller's stack alone.
function(symbol_names out)
  execute_process(COMMAND nm -D ${ARGN} ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(names "")
  foreach(line IN LISTS lines)
    # "[address] <type> <name>[@version]"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +([^@ ]+).*$" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

symbol_names(exported --defined-only)
list(SORT exported)
set(expected Jpeg_EncodeStart Quarnel_CpuLevel Quarnel_EncodeRows Quarnel_EncoderSize
  Quarnel_EndSegment Quarnel_JoinSegments Quarnel_MaxStreamSize Quarnel_McuRowCount
  Quarnel_McuRowHeight Quarnel_PlaceSegment Quarnel_StartEncoder Quarnel_StartEncoderInMemory
  Quarnel_StartEncoderWithRestarts Quarnel_StartSegment
  Quarnel_StatusText)
if(NOT exported STREQUAL "${expected}")
  message(FATAL_ERROR "exported symbols: '${exported}', expected exactly '${expected}'")
endif()

symbol_names(imported --undefined-only)
foreach(name IN LISTS imported)
  if(name MATCHES "^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|_Znw|_Zna|__tls_get_addr|__emutls|pthread_)")
    message(FATAL_ERROR "the library imports ${name}")
  endif()
endforeach()
message(STATUS "exports: ${exported}; imports: ${imported}")
