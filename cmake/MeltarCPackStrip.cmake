# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the staged files before it makes the packages: drops the .comment section (the
# compiler's and the C library's version strings) from every ELF file, as dh_strip does. The
# debug symbols are split off afterwards by the DEB generator.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
find_program(objcopy NAMES objcopy REQUIRED)
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${objcopy} --remove-section=.comment "${file}"
      RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy --remove-section=.comment ${file}: ${error}")
    endif()
  endif()
endforeach()
