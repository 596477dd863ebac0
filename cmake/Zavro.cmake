# Helpers that give every package the same shape: one static library per folder, its tests beside it.

set(ZAVRO_WARNINGS -Wall -Wextra -Werror)
# The sanitizer trees report warnings without failing on them (see the top CMakeLists.txt).
if(ZAVRO_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(ZAVRO_WARNINGS -Wall -Wextra)
endif()

# Every package library includes nlohmann-json, SQLiteCpp, cpp-httplib and the record tables from
# one header precompiled once per build tree, with the macros of all these libraries (see the
# tests' header below).
option(ZAVRO_PCH "Precompile the heavy headers" ON)
set(ZAVRO_PCH_DEFINITIONS SQLITE_ENABLE_COLUMN_METADATA CPPHTTPLIB_OPENSSL_SUPPORT
    CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
# -pthread too (it defines _REENTRANT, which the C library's headers read). A target whose
# compilation still differs (a package's own macros that those headers read) gets a warning and
# compiles without the precompiled header.
set(ZAVRO_PCH_OPTIONS -pthread -Wno-error=invalid-pch)
# The JSON library's class templates are only declared there (json_instances.h): they are compiled
# once, in the base library, which every package library and test program therefore links.
set(ZAVRO_LIBRARY_PCH_HEADERS <nlohmann/json.hpp> ${CMAKE_SOURCE_DIR}/platform/base/json_instances.h
    <SQLiteCpp/SQLiteCpp.h> <httplib.h> ${CMAKE_SOURCE_DIR}/zavropos/app/common/model/item_db_tables.h)

function(zavro_library_pch_host)
  if(TARGET zavro_library_pch)
    return()
  endif()
  add_library(zavro_library_pch STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/pch_host.cpp)
  target_compile_options(zavro_library_pch PRIVATE ${ZAVRO_WARNINGS} ${ZAVRO_PCH_OPTIONS})
  target_compile_definitions(zavro_library_pch PRIVATE ${ZAVRO_PCH_DEFINITIONS})
  target_include_directories(zavro_library_pch PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(zavro_library_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(zavro_library_pch PRIVATE ${ZAVRO_LIBRARY_PCH_HEADERS})
endfunction()

# zavro_library(NAME SOURCES a.cpp ... DEPS lib ... [PUBLIC_INCLUDE dir])
function(zavro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZAVRO_WARNINGS})
  if(ZAVRO_PCH)
    zavro_library_pch_host()
    target_compile_options(${name} PRIVATE ${ZAVRO_PCH_OPTIONS})
    target_compile_definitions(${name} PRIVATE ${ZAVRO_PCH_DEFINITIONS})
    target_precompile_headers(${name} REUSE_FROM zavro_library_pch)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ZAVRO_PCH AND NOT name STREQUAL "base")
    target_link_libraries(${name} PUBLIC base)
  endif()
endfunction()

# Every test program includes the heavy headers (GoogleTest, nlohmann-json, SQLiteCpp,
# cpp-httplib and the record tables) from one header precompiled once per build tree. A
# precompiled header serves only a compilation with the same macros, so every test program is
# compiled with the macros of all these libraries (each only declares more when it is set).
set(ZAVRO_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h> ${ZAVRO_LIBRARY_PCH_HEADERS})
set(ZAVRO_TEST_PCH_DEFINITIONS ${ZAVRO_PCH_DEFINITIONS})

function(zavro_test_pch_host)
  if(TARGET zavro_test_pch)
    return()
  endif()
  add_executable(zavro_test_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/pch_host.cpp)
  target_compile_options(zavro_test_pch PRIVATE ${ZAVRO_WARNINGS} ${ZAVRO_PCH_OPTIONS} -g1)
  target_compile_definitions(zavro_test_pch PRIVATE ${ZAVRO_TEST_PCH_DEFINITIONS})
  target_include_directories(zavro_test_pch PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(zavro_test_pch PRIVATE GTest::gmock nlohmann_json::nlohmann_json)
  target_precompile_headers(zavro_test_pch PRIVATE ${ZAVRO_TEST_PCH_HEADERS})
endfunction()

# zavro_test(NAME SOURCES a_test.cpp ... DEPS lib ... [LABELS l ...] [LONG])
# Tests run with their working folder in a fresh directory of the build tree. LONG marks a program
# with tests of a minute or more (kill and restart loops): CTest starts them first, so that a
# parallel run does not end waiting on one started last.
function(zavro_test name)
  cmake_parse_arguments(ARG "LONG" "" "SOURCES;DEPS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # A test's own code keeps line tables only: a failure's stack still names files and lines, and
  # the test programs compile and link a quarter faster.
  target_compile_options(${name} PRIVATE ${ZAVRO_WARNINGS} -g1)
  if(ZAVRO_PCH)
    zavro_test_pch_host()
    target_compile_options(${name} PRIVATE ${ZAVRO_PCH_OPTIONS})
    target_compile_definitions(${name} PRIVATE ${ZAVRO_TEST_PCH_DEFINITIONS})
    target_precompile_headers(${name} REUSE_FROM zavro_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zavro_testmain GTest::gmock)
  if(ZAVRO_PCH)
    target_link_libraries(${name} PRIVATE base)
  endif()
  set(wd ${CMAKE_BINARY_DIR}/testrun/${name})
  file(MAKE_DIRECTORY ${wd})
  set(props TIMEOUT 300)
  if(ARG_LONG)
    list(APPEND props COST 1000)
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # Tests that share a machine-wide resource (a virtual X display) run one at a time.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # The list of a program's tests is read when the tests start: an instrumented program on a busy
  # machine can take well over the default 5 s to start and print it, which failed a whole run.
  # A suite named ...Child is the child process a test of the same program starts (a run to kill,
  # a window to restart) with what it needs; CTest never runs it alone, where it would only skip.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${wd} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_FILTER "-*Child.*" PROPERTIES ${props})
endfunction()

# zavro_bench(NAME SOURCES a_bench.cpp ... DEPS lib ...)
function(zavro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZAVRO_WARNINGS} -g1)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# zavro_split_debug(TARGET): after each link the target's debug sections move to TARGET.debug
# beside it, and the program keeps only a debug link to that file (its name and checksum), as
# distributions ship their -dbgsym packages. The program's pages then hold no debug sections;
# libdw finds the file through the link when a logged failure asks for source positions.
function(zavro_split_debug target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug
            --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
