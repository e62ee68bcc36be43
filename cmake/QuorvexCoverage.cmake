# Read after project() by ./build.sh coverage (CMAKE_PROJECT_INCLUDE): the module
# alone gets coverage counters, at -O0, atomic because the tests run threads.
# The hosts stay as the suite builds them, so the report is of the module's own
# code: the headers' inline members count where the module compiles them.
function(quorvex_coverage_counters)
    target_compile_options(Quorvex PRIVATE -O0 --coverage -fprofile-update=atomic)
    target_link_options(Quorvex PRIVATE --coverage)
endfunction()
cmake_language(DEFER CALL quorvex_coverage_counters)
