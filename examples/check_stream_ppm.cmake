# Runs examples/stream_ppm.c (or encode_threads.c, with -DEXAMPLE_ARGUMENTS)
# in a pipe and judges the result.
#
# Encoding:  cmake -DEXAMPLE=stream_ppm -DDRIVER=stream_ppm_test_driver
#                  -DIMAGE="P6 203 77" -DWORK=DIR -P check_stream_ppm.cmake
#   the driver's test image is piped into the example; both must succeed, and
#   the driver checks the JPEG (the bytes of Jpeg_EncodeStart, decodable).
# Refusal:   ... -DBAD=NAME -DMESSAGE=REGEX -P check_stream_ppm.cmake
#   the driver's malformed input NAME is piped in; the example must exit with 1
#   and say so on standard error.
# Failed write: ... -DIMAGE="P6 203 77" -DOUTPUT=/dev/full -DMESSAGE=REGEX
#   the example must exit with 1 and say so; the driver may die of the closed pipe.
separate_arguments(image UNIX_COMMAND "${IMAGE}")
if(DEFINED BAD)
  set(source ${DRIVER} bad ${BAD})
  set(output ${WORK}/refused-${BAD}.jpg)
else()
  set(source ${DRIVER} image ${image})
  string(REPLACE " " "-" name "${IMAGE}")
  set(output ${WORK}/${name}.jpg)
endif()
if(DEFINED OUTPUT)
  set(output ${OUTPUT})
endif()

execute_process(COMMAND ${source} COMMAND ${EXAMPLE} ${EXAMPLE_ARGUMENTS}
  OUTPUT_FILE ${output} ERROR_VARIABLE messages RESULTS_VARIABLE results)
list(GET results 0 driverResult)
list(GET results 1 exampleResult)

if(DEFINED MESSAGE)
  if(NOT exampleResult EQUAL 1)
    message(FATAL_ERROR "stream_ppm exited with ${exampleResult}, not 1; it said: ${messages}")
  endif()
  if(NOT messages MATCHES "${MESSAGE}")
    message(FATAL_ERROR "stream_ppm did not say '${MESSAGE}'; it said: ${messages}")
  endif()
  return()
endif()

if(NOT driverResult EQUAL 0 OR NOT exampleResult EQUAL 0)
  message(FATAL_ERROR "driver: ${driverResult}, stream_ppm: ${exampleResult}: ${messages}")
endif()
execute_process(COMMAND ${DRIVER} check ${image} ${output} RESULT_VARIABLE checkResult)
if(NOT checkResult EQUAL 0)
  message(FATAL_ERROR "the JPEG of stream_ppm fails its check (${output})")
endif()
