cmake_minimum_required(VERSION 3.25)
# Fails when the archive given as ARCHIVE still calls an entry point that opens a file by name
# other than the fence of src/git/library_open.c: a call left there would open a planted FIFO
# and wait on it for ever, and nothing else would tell. NM names the nm program to ask.
#   cmake -DARCHIVE=<archive> -DNM=<nm> -P check_fenced_archive.cmake
if(NOT ARCHIVE OR NOT NM)
  message(FATAL_ERROR "check_fenced_archive: ARCHIVE and NM are required")
endif()
set(opening_entry_points
  open open64 openat openat64 __open_2 __open64_2 __openat_2 __openat64_2
  creat creat64 fopen fopen64 freopen freopen64)
execute_process(COMMAND ${NM} --undefined-only ${ARCHIVE}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "check_fenced_archive: ${NM} could not read ${ARCHIVE}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(current_member "")
set(left "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+):$")
    set(current_member "${CMAKE_MATCH_1}")
  # A weak reference ("w", "v") binds to the C library's entry point all the same when it is linked.
  elseif(line MATCHES "^ *[Uwv] ([^@ ]+)")
    if(CMAKE_MATCH_1 IN_LIST opening_entry_points)
      list(APPEND left "${CMAKE_MATCH_1} (${current_member})")
    endif()
  endif()
endforeach()
if(left)
  list(JOIN left ", " named)
  message(FATAL_ERROR "libgit2's archive still opens files outside the fence: ${named}. "
    "Fence each in src/git/library_open.c and rename it there (cmake/QmDependencies.cmake).")
endif()
