# Helpers shared by the module, the tests, the benchmarks and the examples.

function(quorvex_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QUORVEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The time stamp in a PE file's header (strip writes the current time unless told).
function(quorvex_pe_timestamp file out)
    file(READ ${file} lfanew OFFSET 60 LIMIT 4 HEX)
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" lfanew ${lfanew})
    math(EXPR offset "0x${lfanew} + 8")
    file(READ ${file} stamp OFFSET ${offset} LIMIT 4 HEX)
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" stamp ${stamp})
    math(EXPR stamp "0x${stamp}")
    set(${out} ${stamp} PARENT_SCOPE)
endfunction()

# The shared C++ runtime: each DLL, and the import library by which the compiler links it.
set(QUORVEX_RUNTIME libstdc++-6.dll=libstdc++.dll.a libgcc_s_dw2-1.dll=libgcc_s.a
                    libwinpthread-1.dll=libwinpthread.dll.a)

# The C++ runtime is linked as shared DLLs; copy them next to every program,
# without their debugging sections (the C++ runtime alone would be 20 MiB).
function(quorvex_copy_runtime dir)
    set(dlls "")
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/runtime)
    foreach(entry IN LISTS QUORVEX_RUNTIME)
        string(REGEX REPLACE "=.*" "" name ${entry})
        execute_process(COMMAND ${QUORVEX_TRIPLE}-g++-posix -print-file-name=${name}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            message(FATAL_ERROR "runtime DLL ${name} not found (${path})")
        endif()
        set(stripped ${PROJECT_BINARY_DIR}/runtime/${name})
        quorvex_pe_timestamp(${path} stamp)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${stamp}
                                ${QUORVEX_TRIPLE}-strip --strip-debug -o ${stripped} ${path}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot strip ${path}")
        endif()
        file(COPY ${stripped} DESTINATION ${dir})
        list(APPEND dlls ${stripped})
    endforeach()
    set(QUORVEX_RUNTIME_DLLS "${dlls}" CACHE INTERNAL "")
endfunction()

# Wine: a prefix inside the build tree, and a wrapper that CMake uses as the emulator.
function(quorvex_configure_wine)
    set(QUORVEX_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run.sh
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE @ONLY)
    set(QUORVEX_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run.sh CACHE INTERNAL "")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run.sh PARENT_SCOPE)
endfunction()

# A host program: links the module through its import library, like a customer's program.
function(quorvex_add_host target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE Quorvex ${ARG_LIBS})
    quorvex_warnings(${target})
endfunction()

# How a test run is judged beyond its exit code. Every program that the tests run
# links the crash guard, which reports an unhandled fault on standard error and
# ends the program with the fault's code; wine-run.sh reports a nonzero exit
# status (PASS_REGULAR_EXPRESSION makes CTest ignore the code itself). A
# GoogleTest program passes only when it printed its closing line for at least
# one test and no failed test.
set(QUORVEX_FAULT_OUTPUT "[Uu]nhandled (exception|page fault)" "ended with exit status [1-9]")
set(QUORVEX_GTEST_PASSED "\\[  PASSED  \\] [1-9][0-9]* tests?\\.")
set(QUORVEX_GTEST_FAILED "\\[  FAILED  \\]")

# A test of a program that is not a GoogleTest program: its exit code, and no fault reported.
function(quorvex_judge_program test)
    set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "${QUORVEX_FAULT_OUTPUT}")
endfunction()

# A run of a test program under Wine, with arguments after the program's name:
# it passes on its closing line with no failed test and no fault reported.
function(quorvex_add_test_run name target)
    add_test(NAME ${name} COMMAND ${target} --gtest_color=no ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine WORKING_DIRECTORY ${QUORVEX_BIN} TIMEOUT 600
                         PASS_REGULAR_EXPRESSION "${QUORVEX_GTEST_PASSED}"
                         FAIL_REGULAR_EXPRESSION "${QUORVEX_GTEST_FAILED};${QUORVEX_FAULT_OUTPUT}")
endfunction()

# One test executable per family, with the crash guard, and its run.
function(quorvex_add_test family)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
    set(target test_${family})
    quorvex_add_host(${target} SOURCES ${ARG_SOURCES}
                     LIBS quorvex_test_support quorvex_crash_guard GTest::gtest_main ${ARG_LIBS})
    # C++20, so that the tests reach the parts of the layer that need it.
    set_target_properties(${target} PROPERTIES CXX_STANDARD 20)
    if(ARG_DEPENDS)
        add_dependencies(${target} ${ARG_DEPENDS})
    endif()
    quorvex_add_test_run(${family} ${target})
endfunction()

# A program that tests start as a child process.
function(quorvex_add_test_program target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    quorvex_add_host(${target} SOURCES ${ARG_SOURCES} LIBS quorvex_host_support quorvex_crash_guard ${ARG_LIBS})
endfunction()

# A benchmark: the library and its peers on the same work, in one process.
function(quorvex_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(target bench_${name})
    quorvex_add_host(${target} SOURCES ${ARG_SOURCES} LIBS quorvex_bench_harness ole32 uuid shlwapi ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY QUORVEX_BENCHES ${target})
endfunction()
