# Installation, the CMake package and the distributable archive.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS Quorvex EXPORT QuorvexExports
        RUNTIME DESTINATION bin
        ARCHIVE DESTINATION lib)
file(GLOB quorvex_public_headers ${CMAKE_SOURCE_DIR}/include/*.h)
install(FILES ${quorvex_public_headers} DESTINATION include)
install(FILES ${QUORVEX_RUNTIME_DLLS} DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/package-README.txt DESTINATION . RENAME README.txt)
# The toolchain files a host configures with, one per compiler.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake ${CMAKE_SOURCE_DIR}/cmake/i686-w64-mingw32-clang.cmake
        DESTINATION share/Quorvex)
configure_file(${CMAKE_SOURCE_DIR}/cmake/quorvex.pc.in ${CMAKE_BINARY_DIR}/quorvex.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quorvex.pc DESTINATION lib/pkgconfig)

set(config_dir lib/cmake/Quorvex)
install(EXPORT QuorvexExports NAMESPACE Quorvex:: DESTINATION ${config_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuorvexConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/QuorvexConfig.cmake
                              INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorvexConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorvexConfig.cmake ${CMAKE_BINARY_DIR}/QuorvexConfigVersion.cmake
        DESTINATION ${config_dir})

# package_zip: installs into a staging folder and packs it with fixed times and order,
# so two builds of the same sources give the same archive.
set(QUORVEX_STAGE ${CMAKE_BINARY_DIR}/stage CACHE INTERNAL "")
set(QUORVEX_ARCHIVE
    ${CMAKE_BINARY_DIR}/Quorvex-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}-win32.zip
    CACHE INTERNAL "")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(package_zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUORVEX_STAGE}
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${QUORVEX_STAGE}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/make_zip.py ${QUORVEX_STAGE} ${QUORVEX_ARCHIVE}
    DEPENDS Quorvex
    COMMENT "Packing ${QUORVEX_ARCHIVE}"
    VERBATIM)

# The API reference (apidocs/html/index.html), README.md as its main page.
find_program(QUORVEX_DOXYGEN doxygen)
if(QUORVEX_DOXYGEN)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/Doxyfile.in ${CMAKE_BINARY_DIR}/Doxyfile @ONLY)
    # The main page is README.md; its chart goes where the page links it.
    add_custom_target(apidocs COMMAND ${QUORVEX_DOXYGEN} ${CMAKE_BINARY_DIR}/Doxyfile
                      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/apidocs/html/bench
                      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/bench/results.svg
                              ${CMAKE_BINARY_DIR}/apidocs/html/bench/results.svg
                      COMMENT "Writing the API reference" VERBATIM)
endif()
