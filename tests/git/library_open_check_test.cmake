cmake_minimum_required(VERSION 3.25)
# The check that stops the build when libgit2's archive opens files outside the fence: the
# archive the build links passes it, and an archive that opens files in ways the fence cannot
# see fails it, each way named.
#   cmake -DCHECK=<check script> -DNM=<nm> -DFENCED=<fenced libgit2> -DUNFENCED=<archive> -P ...
function(run_check archive out_status out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DARCHIVE=${archive} -DNM=${NM} -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_status} ${status} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(${FENCED} status text)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the fenced libgit2 archive fails the check:\n${text}")
endif()
execute_process(COMMAND ${NM} --undefined-only ${FENCED} OUTPUT_VARIABLE listing)
if(NOT listing MATCHES "U qm_git_library_open\n")
  message(FATAL_ERROR "the fenced libgit2 archive does not call the fence at all")
endif()

run_check(${UNFENCED} status text)
if(status EQUAL 0)
  message(FATAL_ERROR "an archive that calls openat, fopen, creat and freopen64 passes the check")
endif()
foreach(name openat fopen creat freopen64)
  if(NOT text MATCHES "[^a-z_]${name}[^a-z0-9_]")
    message(FATAL_ERROR "the check does not name ${name}:\n${text}")
  endif()
endforeach()
