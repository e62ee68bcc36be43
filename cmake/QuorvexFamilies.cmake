# The families of the library, each declared once, with the parts it has.
# Every family <name> has:
#   include/quorvex_<name>.h   its public header (quorvex.h includes them all, in this order)
#   <name>/CMakeLists.txt      its sources, added to the module
#   tests/<name>/              its test program and exports.txt, the exports its header declares
# and, where declared:
#   LAYOUT   tests/<name>/layout_test.cpp, compiled once more under a host's #pragma pack(1)
#   BENCH    bench/<name>_bench.cpp, a benchmark program
#   BENCH_EXTRA <program>...   bench/<program>.cpp, more benchmark programs of the family
#   BENCH_CHILD <program>...   bench/<program>.cpp, programs that the family's benchmark starts
#   DEMO     examples/demo/demo_<name>.cpp, a section of the demo (shown in the declared order)
#   README   examples/readme/<name>.cpp and <name>_<topic>.cpp, the README's examples
#   LAYER    include/quorvex/<name>.hpp, its header of the C++17 layer `namespace quorvex`
#            (quorvex.hpp includes quorvex.h and then them all, in this order)
set(QUORVEX_FAMILY_PARTS LAYOUT BENCH BENCH_EXTRA BENCH_CHILD DEMO README LAYER)
set(QUORVEX_ALL_FAMILIES "")
macro(quorvex_family name)
    cmake_parse_arguments(QUORVEX_FAMILY_${name} "LAYOUT;BENCH;DEMO;README;LAYER" "" "BENCH_EXTRA;BENCH_CHILD" ${ARGN})
    if(QUORVEX_FAMILY_${name}_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quorvex_family(${name}): unknown parts ${QUORVEX_FAMILY_${name}_UNPARSED_ARGUMENTS}")
    endif()
    list(APPEND QUORVEX_ALL_FAMILIES ${name})
endmacro()

quorvex_family(module                   DEMO README)
quorvex_family(commandset LAYOUT BENCH DEMO README LAYER)
quorvex_family(stream     LAYOUT BENCH DEMO README LAYER BENCH_EXTRA stream_sharing)
quorvex_family(string     LAYOUT BENCH DEMO README LAYER)
quorvex_family(array      LAYOUT BENCH DEMO README LAYER)
quorvex_family(scale      LAYOUT BENCH DEMO README LAYER BENCH_EXTRA scale_x87)
quorvex_family(system     LAYOUT BENCH DEMO README LAYER BENCH_CHILD system_bench_child)

set(QUORVEX_FAMILIES "${QUORVEX_ALL_FAMILIES}" CACHE STRING
    "Families compiled into the module (a developer may build a subset)")

# The files of one part of a family, relative to the project's folder; none
# when the family does not declare the part.
function(quorvex_family_files family part out)
    set(files "")
    if(part STREQUAL "HEADER")
        set(files include/quorvex_${family}.h)
    elseif(part STREQUAL "EXPORTS")
        set(files tests/${family}/exports.txt)
    elseif(part STREQUAL "BENCH_EXTRA" OR part STREQUAL "BENCH_CHILD")
        foreach(program IN LISTS QUORVEX_FAMILY_${family}_${part})
            list(APPEND files bench/${program}.cpp)
        endforeach()
    elseif(QUORVEX_FAMILY_${family}_${part})
        if(part STREQUAL "LAYER")
            set(files include/quorvex/${family}.hpp)
        elseif(part STREQUAL "LAYOUT")
            set(files tests/${family}/layout_test.cpp)
        elseif(part STREQUAL "BENCH")
            set(files bench/${family}_bench.cpp)
        elseif(part STREQUAL "DEMO")
            set(files examples/demo/demo_${family}.cpp)
        elseif(part STREQUAL "README")
            file(GLOB files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/examples/readme/${family}_*.cpp)
            list(SORT files)
            list(PREPEND files examples/readme/${family}.cpp)
        endif()
    endif()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# The files of one part of every family built (of every family with ALL), as absolute paths.
function(quorvex_parts part out)
    set(families ${QUORVEX_FAMILIES})
    if(ARGV2 STREQUAL "ALL")
        set(families ${QUORVEX_ALL_FAMILIES})
    endif()
    set(all "")
    foreach(family IN LISTS families)
        quorvex_family_files(${family} ${part} files)
        list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/)
        list(APPEND all ${files})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# Each declared part exists, and no family's file lies in the tree undeclared.
# Besides the families' parts: the headers of every family, the benchmarks'
# harness and the demo's main program.
set(declared include/quorvex.h include/quorvex_export.h include/quorvex.hpp include/quorvex/config.hpp
    bench/harness.cpp examples/demo/main.cpp)
foreach(family IN LISTS QUORVEX_ALL_FAMILIES)
    foreach(part HEADER EXPORTS ${QUORVEX_FAMILY_PARTS})
        quorvex_family_files(${family} ${part} files)
        foreach(file IN LISTS files)
            if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
                message(FATAL_ERROR "Family ${family} declares ${part} in cmake/QuorvexFamilies.cmake, "
                                    "but ${file} does not exist")
            endif()
        endforeach()
        list(APPEND declared ${files})
    endforeach()
endforeach()
file(GLOB present RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include/*.h
     ${PROJECT_SOURCE_DIR}/include/*.hpp ${PROJECT_SOURCE_DIR}/include/quorvex/*
     ${PROJECT_SOURCE_DIR}/tests/*/layout_test.cpp ${PROJECT_SOURCE_DIR}/bench/*.cpp
     ${PROJECT_SOURCE_DIR}/examples/demo/*.cpp ${PROJECT_SOURCE_DIR}/examples/readme/*.cpp)
list(REMOVE_ITEM present ${declared})
if(present)
    list(JOIN present ", " present)
    message(FATAL_ERROR "${present}: part of no family declared in cmake/QuorvexFamilies.cmake")
endif()

# quorvex.h includes every family's header, in the declared order.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/quorvex.h includes REGEX "^#include \"quorvex_.*\\.h\"$")
list(TRANSFORM includes REPLACE "^#include \"quorvex_(.*)\\.h\"$" "\\1")
if(NOT includes STREQUAL QUORVEX_ALL_FAMILIES)
    message(FATAL_ERROR "include/quorvex.h includes the headers of ${includes}; "
                        "the families are ${QUORVEX_ALL_FAMILIES}")
endif()
# quorvex.hpp includes quorvex.h and then every layer header, in the declared order.
set(layered "")
foreach(family IN LISTS QUORVEX_ALL_FAMILIES)
    if(QUORVEX_FAMILY_${family}_LAYER)
        list(APPEND layered ${family})
    endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/include/quorvex.hpp includes REGEX "^#include \"quorvex[./].*\"$")
list(TRANSFORM includes REPLACE "^#include \"quorvex/(.*)\\.hpp\"$" "\\1")
list(TRANSFORM includes REPLACE "^#include \"quorvex\\.h\"$" "(quorvex.h)")
if(NOT includes STREQUAL "(quorvex.h);${layered}")
    message(FATAL_ERROR "include/quorvex.hpp includes ${includes}; it includes quorvex.h, then the "
                        "layer headers of ${layered}")
endif()

# The families built: those asked for, in the declared order. The build is
# complete when the set asked for is the set of all families.
list(JOIN QUORVEX_ALL_FAMILIES ", " all)
if(NOT QUORVEX_FAMILIES)
    message(FATAL_ERROR "QUORVEX_FAMILIES is empty; the families are ${all}")
endif()
list(REMOVE_DUPLICATES QUORVEX_FAMILIES)
set(unknown ${QUORVEX_FAMILIES})
list(REMOVE_ITEM unknown ${QUORVEX_ALL_FAMILIES})
if(unknown)
    list(JOIN unknown ", " unknown)
    message(FATAL_ERROR "QUORVEX_FAMILIES names unknown families: ${unknown}; the families are ${all}")
endif()
set(selected "")
set(left_out "")
foreach(family IN LISTS QUORVEX_ALL_FAMILIES)
    if(family IN_LIST QUORVEX_FAMILIES)
        list(APPEND selected ${family})
    else()
        list(APPEND left_out ${family})
    endif()
endforeach()
set(QUORVEX_FAMILIES ${selected})
if(left_out)
    set(QUORVEX_COMPLETE_BUILD OFF)
    list(JOIN selected ", " selected)
    list(JOIN left_out ", " left_out)
    message(NOTICE "Quorvex: building the families ${selected} only. Left out: the sources, tests, "
                   "exports, layout checks, benchmarks, demo sections and README examples of ${left_out}; "
                   "the tests package, subdirectory and refused_hosts and the header check of quorvex.h, "
                   "which need every family.")
else()
    set(QUORVEX_COMPLETE_BUILD ON)
endif()
