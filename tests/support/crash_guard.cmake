# Given to a host project's configure step as CMAKE_PROJECT_INCLUDE by the tests
# that build it: at the end of the project's folder, every program defined there
# gets crash_guard.cpp, so that a fault ends it with a nonzero code.
include_guard(DIRECTORY)
function(quorvex_link_crash_guard)
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${QUORVEX_CRASH_GUARD_SOURCE})
        endif()
    endforeach()
endfunction()
set(QUORVEX_CRASH_GUARD_SOURCE ${CMAKE_CURRENT_LIST_DIR}/crash_guard.cpp)
cmake_language(DEFER CALL quorvex_link_crash_guard)
