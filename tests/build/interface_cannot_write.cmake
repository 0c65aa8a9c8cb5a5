# The interface cannot write: each fixture of interface_fixtures/ is compiled
# as a source of ormelune_ui (its own command, include folders and
# definitions, read from compile_commands.json) and must fail with the
# compiler's message its first line names; the control must compile, so that
# a broken command cannot pass for a refused write.
#
#   cmake -DBUILD_DIR=<build folder> -DFIXTURES=<folder> -P interface_cannot_write.cmake

set(commands_file ${BUILD_DIR}/compile_commands.json)
if(NOT EXISTS ${commands_file})
  message(FATAL_ERROR "no ${commands_file}: configure with CMAKE_EXPORT_COMPILE_COMMANDS")
endif()
# One entry a line group: the command line of the interface's
# widgets/failure_text.cpp, as ninja runs it.
file(STRINGS ${commands_file} command_lines REGEX "\"command\": \".* -c [^\"]*/src/widgets/failure_text\\.cpp\"")
list(LENGTH command_lines found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "the compile command of src/widgets/failure_text.cpp is not in ${commands_file}")
endif()
string(REGEX REPLACE "^.*\"command\": \"(.*)\",?$" "\\1" command "${command_lines}")
string(REPLACE "\\\"" "\"" command "${command}")
string(REPLACE "\\\\" "\\" command "${command}")
separate_arguments(arguments UNIX_COMMAND "${command}")

# Only the compiler and its flags: no launcher, no object, no dependencies
# file, no source.
set(flags)
set(skip_next FALSE)
foreach(argument IN LISTS arguments)
  if(skip_next)
    set(skip_next FALSE)
  elseif(argument MATCHES "^-(o|c|MT|MF)$")
    set(skip_next TRUE)
  elseif(argument MATCHES "^-MD$|ccache$")
  else()
    list(APPEND flags "${argument}")
  endif()
endforeach()
if("${flags}" MATCHES "ORMELUNE_CORE_BUILD|core_private")
  message(FATAL_ERROR "ormelune_ui's command names the core's private folder or definition: ${flags}")
endif()

file(GLOB fixtures ${FIXTURES}/*.cpp)
set(failures)
set(control_seen FALSE)
foreach(fixture IN LISTS fixtures)
  get_filename_component(name ${fixture} NAME)
  file(STRINGS ${fixture} first LIMIT_COUNT 1)
  string(REGEX REPLACE "^// expect: " "" expected "${first}")
  execute_process(COMMAND ${flags} -fsyntax-only ${fixture}
                  WORKING_DIRECTORY ${BUILD_DIR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "compiles")
    set(control_seen TRUE)
    if(NOT result EQUAL 0)
      list(APPEND failures "${name}: the control does not compile as an interface source:\n${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${name}: compiles in the interface, and must not")
  elseif(NOT output MATCHES "${expected}")
    list(APPEND failures "${name}: refused, but not for \"${expected}\":\n${output}")
  else()
    message(STATUS "${name}: refused (${expected})")
  endif()
endforeach()
if(NOT control_seen)
  list(APPEND failures "no control fixture (\"// expect: compiles\") in ${FIXTURES}")
endif()
if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
