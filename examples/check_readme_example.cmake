# Usage: cmake -DREADME=README.md -DEXAMPLE=encode_page.c -P check_readme_example.cmake
# Fails unless the README holds the example file, whole and unchanged, as a C code block.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```c\n${example}```\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${EXAMPLE} as it is: copy the file into its C block")
endif()
