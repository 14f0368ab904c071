# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the packages it has made: puts right what CMake 3.25's DEB generator gets wrong
# in the debug-symbols package, so that it passes lintian and two builds of it are the same
# bytes. Its md5sums name the staging folder's absolute paths; its .debug files are executable;
# it has no documentation folder, which for a -dbgsym package is a link to the main package's.
find_program(dpkg_deb NAMES dpkg-deb REQUIRED)
string(TOLOWER "${CPACK_PACKAGE_NAME}" name)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
    continue()
  endif()
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-fix")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  list(SORT debug_files)
  set(md5sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD "${root}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${root}/${file}" sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")

  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK "${name}" "${root}/usr/share/doc/${name}-dbgsym" SYMBOLIC)

  # Installed-Size counted again, as dpkg-gencontrol counts it: KiB per file, rounded up, and one
  # for each folder and link.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/usr/*")
  math(EXPR installed 0)
  foreach(entry IN LISTS entries usr)
    if(IS_SYMLINK "${root}/${entry}" OR IS_DIRECTORY "${root}/${entry}")
      math(EXPR installed "${installed} + 1")
    else()
      file(SIZE "${root}/${entry}" size)
      math(EXPR installed "${installed} + (${size} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${installed}" control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")

  # Every time stamp the one of the sources, as in the main package.
  execute_process(COMMAND find "${root}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  execute_process(COMMAND ${dpkg_deb} --root-owner-group --build "${root}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
endforeach()
