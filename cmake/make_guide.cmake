# Writes the pages of the API reference that come from README.md, so that they
# are never second copies: the user's guide (the main page), README.md up to the
# line that ends its part for users, and the page of differences from the
# contract, README.md's section of that name. The guide is the package's: what
# README.md says of the sources, between the lines or marks
# "<!-- repository -->" and "<!-- /repository -->", is left out of it.
# In the guide, the version that a host asks find_package for is the package's own.
#   cmake -DREADME=README.md -DGUIDE=guide.md -DDIFFERENCES=differences.md -DVERSION=major.minor
#         -P make_guide.cmake
cmake_minimum_required(VERSION 3.25)
set(guide_end "<!-- End of the user's guide")
set(heading "## Where Quorvex differs from its contract")
set(table_end "<!-- End of the table of differences -->")
file(READ ${README} text)

# README.md's text from `start` (a string of it) up to `end`, into `out`.
function(readme_part start end out)
    string(FIND "${text}" "${start}" first)
    string(FIND "${text}" "${end}" last)
    if(first LESS 0 OR last LESS first)
        message(FATAL_ERROR "${README} has no lines \"${start}\" ... \"${end}\"")
    endif()
    math(EXPR length "${last} - ${first}")
    string(SUBSTRING "${text}" ${first} ${length} part)
    # Doxygen drops a '%' that starts a word (its sign for "do not link"): "`%s`" needs two.
    string(REPLACE "`%" "`%%" part "${part}")
    set(${out} "${part}" PARENT_SCOPE)
endfunction()

readme_part("# Quorvex" "${guide_end}" guide)
while(TRUE)
    string(FIND "${guide}" "<!-- repository -->" first)
    if(first LESS 0)
        break()
    endif()
    string(FIND "${guide}" "<!-- /repository -->" last)
    if(last LESS first)
        message(FATAL_ERROR "${README}: a mark \"<!-- repository -->\" has no \"<!-- /repository -->\" after it")
    endif()
    string(SUBSTRING "${guide}" 0 ${first} before)
    math(EXPR last "${last} + 20")
    string(SUBSTRING "${guide}" ${last} -1 after)
    set(guide "${before}${after}")
endwhile()
# The guide's link to the section of differences leads to the page.
string(REPLACE "](#where-quorvex-differs-from-its-contract)" "](@ref differences)" guide "${guide}")
string(REPLACE "find_package(Quorvex <major>.<minor>" "find_package(Quorvex ${VERSION}" guide "${guide}")
file(WRITE ${GUIDE} "${guide}")

readme_part("${heading}" "${table_end}" differences)
string(REPLACE "${heading}" "# Where Quorvex differs from its contract {#differences}" differences "${differences}")
file(WRITE ${DIFFERENCES} "${differences}")
