# Writes the user's guide, the API reference's main page: README.md up to the
# line that ends its part for users, so that the guide is never a second copy.
#   cmake -DREADME=README.md -DGUIDE=guide.md -P make_guide.cmake
set(marker "<!-- End of the user's guide")
file(READ ${README} text)
string(FIND "${text}" "${marker}" end)
if(end LESS 0)
    message(FATAL_ERROR "${README} has no line that starts with \"${marker}\"")
endif()
string(SUBSTRING "${text}" 0 ${end} guide)
# Doxygen drops a '%' that starts a word (its sign for "do not link"): "`%s`" needs two.
string(REPLACE "`%" "`%%" guide "${guide}")
file(WRITE ${GUIDE} "${guide}")
