# Read after project() by ./build.sh coverage (CMAKE_PROJECT_INCLUDE): coverage
# counters at -O0, atomic because the tests run threads. The module gets them for
# its own code (the headers' inline members count where the module compiles
# them); the test programs of the families with a header of the layer get them
# for the layer, which only hosts compile (the report reads the layer's counts
# from these programs alone, and the module's from the module alone).
function(quorvex_coverage_counters)
    set(targets Quorvex)
    foreach(family IN LISTS QUORVEX_FAMILIES)
        if(QUORVEX_FAMILY_${family}_LAYER)
            list(APPEND targets test_${family})
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        target_compile_options(${target} PRIVATE -O0 --coverage -fprofile-update=atomic)
        target_link_options(${target} PRIVATE --coverage)
    endforeach()
endfunction()
# Once, at the end of this project's own folder, where every target exists (the
# projects of folders it adds, such as the test framework's, read this file too).
if(CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    cmake_language(DEFER CALL quorvex_coverage_counters)
endif()
