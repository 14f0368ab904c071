# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the packages it has made: puts right what CMake 3.25's DEB generator gets wrong
# in the debug-symbols package, so that it passes lintian and two builds of it are the same
# bytes. Its md5sums name the staging folder's absolute paths; its .debug files are executable;
# it has no documentation folder, which for a -dbgsym package is a link to the main package's;
# its folders and the archive's members have the builder's umask. The main package is built
# again for the modes alone.
include(${CMAKE_CURRENT_LIST_DIR}/MeltarDebArchive.cmake)
string(TOLOWER "${CPACK_PACKAGE_NAME}" name)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/deb-rebuild")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(NOT package MATCHES "-dbgsym_.*\\.ddeb$")
    meltar_build_deb("${root}" "${package}")
    continue()
  endif()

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

  meltar_build_deb("${root}" "${package}")
endforeach()
