# The layout of the code that a start runs.
#
# The kernel maps a binary's pages some 64 KiB at a time around each page
# that a run touches, so the code of a start, scattered among the rest,
# would make nearly the whole text resident. hot_text.ld (written by
# bench/hot-text) names that code's input sections; the link puts them at
# the head of .text. The linker's own script for the link is taken as it
# prints it, with hot_text.ld included at the head of .text, so that the
# code stays in one .text section (as debuggers and valgrind expect) and
# everything else is laid out as the linker would. A linker that prints no
# script of that shape, or cannot link with it, links as before.
function(zuz_lay_out_hot_text target hot_text)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/hot_text)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/probe.cpp "int main() { return 0; }\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -static-pie -Wl,--verbose probe.cpp -o probe
                  WORKING_DIRECTORY ${folder} RESULT_VARIABLE status
                  OUTPUT_VARIABLE verbose ERROR_VARIABLE errors)
  # The script stands between two lines of equals signs.
  set(rule "==================================================\n")
  string(FIND "${verbose}" "${rule}" first)
  string(FIND "${verbose}" "${rule}" last REVERSE)
  set(script "")
  if(status EQUAL 0 AND first GREATER_EQUAL 0 AND last GREATER first)
    string(LENGTH "${rule}" rule_length)
    math(EXPR begin "${first} + ${rule_length}")
    math(EXPR length "${last} - ${begin}")
    string(SUBSTRING "${verbose}" ${begin} ${length} script)
  endif()
  set(head "\n  \\.text[ ]+:\n  {\n")
  string(REGEX MATCHALL "${head}" heads "${script}")
  list(LENGTH heads head_count)
  if(NOT head_count EQUAL 1)
    message(STATUS "No layout of the code a start runs: the linker's script has no single .text to lead")
    return()
  endif()
  string(REGEX REPLACE "${head}" "\\0    INCLUDE \"${hot_text}\"\n" script "${script}")
  file(WRITE ${folder}/zuz-install.ld "${script}")

  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie "LINKER:-T,${folder}/zuz-install.ld")
  check_cxx_source_compiles("int main() { return 0; }" ZUZ_CAN_LAY_OUT_HOT_TEXT)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(ZUZ_CAN_LAY_OUT_HOT_TEXT)
    target_link_options(${target} PRIVATE "LINKER:-T,${folder}/zuz-install.ld")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${hot_text} ${folder}/zuz-install.ld)
  else()
    message(STATUS "No layout of the code a start runs: the link fails with the linker's script")
  endif()
endfunction()
