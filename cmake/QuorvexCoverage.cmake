# Read after project() by ./build.sh coverage (CMAKE_PROJECT_INCLUDE): coverage
# counters at -O0, atomic because the tests run threads. The module gets them for
# its own code (the headers' inline members count where the module compiles
# them); so do the test files that include a header of the layer, which only
# hosts compile (the report reads the layer's counts from these files alone, and
# the module's from the module alone). The other test files stay as the suite
# builds them.
function(quorvex_coverage_counters)
    set(counters -O0 --coverage -fprofile-update=atomic)
    target_compile_options(Quorvex PRIVATE ${counters})
    target_link_options(Quorvex PRIVATE --coverage)
    foreach(family IN LISTS QUORVEX_FAMILIES)
        if(NOT QUORVEX_FAMILY_${family}_LAYER)
            continue()
        endif()
        get_target_property(sources test_${family} SOURCES)
        get_target_property(folder test_${family} SOURCE_DIR)
        foreach(source IN LISTS sources)
            file(STRINGS ${folder}/${source} layered REGEX "^#include \"quorvex(/.*)?\\.hpp\"")
            if(layered)
                set_property(SOURCE ${folder}/${source} TARGET_DIRECTORY test_${family} APPEND PROPERTY
                             COMPILE_OPTIONS ${counters})
            endif()
        endforeach()
        target_link_options(test_${family} PRIVATE --coverage)
    endforeach()
endfunction()
# Once, at the end of this project's own folder, where every target exists (the
# projects of folders it adds, such as the test framework's, read this file too).
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    cmake_language(DEFER CALL quorvex_coverage_counters)
endif()
