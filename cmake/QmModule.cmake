# qm_module(NAME SOURCES ... DEPS ... [PCH target]): one static library per module, include
# paths from src/, the shared precompiled header (or the one PCH names).
function(qm_module name)
  cmake_parse_arguments(M "" "PCH" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_PCH)
    set(M_PCH qm_pch)
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC qm_common ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_precompile_headers(${name} REUSE_FROM ${M_PCH})
  # The application links every feature library, so a new feature needs no edit outside its folder.
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/src/features/")
    set_property(GLOBAL APPEND PROPERTY QM_FEATURE_LIBS ${name})
  endif()
endfunction()

# qm_test(NAME SOURCES ... DEPS ... [LABELS ...] [PARTS filter ...]): one GoogleTest binary
# registered with CTest. PARTS splits a long binary into several CTest tests, one per GoogleTest
# filter and one (named NAME) for every test the filters leave, so its tables run side by side
# and each part stays well inside the time limit.
function(qm_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS;WRAPPER;PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qm_common qm_test_support ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM qm_test_pch)
  # Each test links most of the program; with its debug information a test binary is some
  # 400 MB and the tests together some 20 GB. Without it they are a twentieth of that, and a
  # failing test still names its functions (the symbol table stays).
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels unit)
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set(tests ${name})
  if(T_PARTS)
    set(taken "")
    set(part 0)
    foreach(filter IN LISTS T_PARTS)
      math(EXPR part "${part} + 1")
      add_test(NAME ${name}_${part} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> --gtest_filter=${filter})
      list(APPEND tests ${name}_${part})
      # A part may leave some of its pattern's tests to the parts before it ("Suite.*-Suite.A:Suite.B"):
      # the rest leaves out its pattern alone.
      string(REGEX REPLACE "-.*" "" positive "${filter}")
      if(taken)
        string(APPEND taken ":")
      endif()
      string(APPEND taken "${positive}")
    endforeach()
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}> --gtest_filter=-${taken})
  else()
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${tests} PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "QM_SOURCE_DIR=${CMAKE_SOURCE_DIR};QM_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
