# Packs the folder STAGE into the zip archive ARCHIVE, under a top folder named
# after the archive, so that the archive depends only on the files' contents:
# entries in sorted order and one fixed time stamp.
#   cmake -DSTAGE=folder -DARCHIVE=name.zip -P make_zip.cmake
get_filename_component(root ${ARCHIVE} NAME_WLE)
set(work ${ARCHIVE}.dir)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${STAGE}/ DESTINATION ${work}/${root})
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${work} ${work}/${root}/*)
list(SORT files)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE}.tmp --format=zip "--mtime=1980-01-01 00:00:00 UTC"
                        -- ${files}
                WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${work})
if(failed)
    message(FATAL_ERROR "cannot pack ${ARCHIVE}")
endif()
file(RENAME ${ARCHIVE}.tmp ${ARCHIVE})
