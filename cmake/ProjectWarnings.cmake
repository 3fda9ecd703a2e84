# Warnings as errors for the project's own targets (never for third-party code).
function(project_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 -Werror)
endfunction()
