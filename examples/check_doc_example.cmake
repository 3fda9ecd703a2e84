# Usage: cmake -DDOC=README.md -DEXAMPLE=encode_page.c [-DFROM=TEXT] -P check_doc_example.cmake
# Fails unless the document shows the example file, whole and unchanged, as a C
# code block. With FROM, the block is the part of the file from the line that
# begins with TEXT to the first line after it that is "}" (one function).
file(READ ${DOC} document)
file(READ ${EXAMPLE} example)
if(DEFINED FROM)
  string(FIND "\n${example}" "\n${FROM}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${EXAMPLE} has no line that begins with '${FROM}'")
  endif()
  string(SUBSTRING "${example}" ${start} -1 example)
  string(FIND "${example}" "\n}\n" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${EXAMPLE}: no line '}' ends the part that begins with '${FROM}'")
  endif()
  math(EXPR length "${end} + 3")
  string(SUBSTRING "${example}" 0 ${length} example)
endif()
string(FIND "${document}" "```c\n${example}```\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "${DOC} does not show ${EXAMPLE} as it is: copy it into its C block")
endif()
