# Read after project() by ./build.sh coverage (CMAKE_PROJECT_INCLUDE): the module
# alone gets coverage counters, at -O0, atomic because the tests run threads.
# Its hosts stay as they are built for the suite: at -O0 a host would keep
# out-of-line copies of the header's inline members, and where the module
# exports such members too, the two copies would meet at the link.
function(quorvex_coverage_counters)
    target_compile_options(Quorvex PRIVATE -O0 --coverage -fprofile-update=atomic)
    target_link_options(Quorvex PRIVATE --coverage)
endfunction()
cmake_language(DEFER CALL quorvex_coverage_counters)
