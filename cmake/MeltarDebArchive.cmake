# SPDX-License-Identifier: GPL-3.0-or-later
# For the scripts cpack runs on the packages it has made: a package built again by dpkg-deb from
# its unpacked folder `root`, with the modes Debian's policy wants whatever the builder's umask
# was (folders and executables 0755, every other file 0644, links as they are), every time stamp
# SOURCE_DATE_EPOCH, root as owner. dpkg-deb also gives the archive's own members 0644, where
# CMake 3.25's DEB generator gives them the umask. `root` is removed.
find_program(dpkg_deb NAMES dpkg-deb REQUIRED)

function(meltar_build_deb root package)
  foreach(rule "-type;d;-exec;chmod;0755" "-type;f;-perm;-u+x;-exec;chmod;0755"
               "-type;f;!;-perm;-u+x;-exec;chmod;0644")
    execute_process(COMMAND find "${root}" ${rule} {} + COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  execute_process(COMMAND find "${root}" -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
    COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  execute_process(COMMAND ${dpkg_deb} --root-owner-group --build "${root}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
endfunction()
