# Installation, the CMake package and the distributable archive.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS Quorvex EXPORT QuorvexExports
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${QUORVEX_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
include(${PROJECT_SOURCE_DIR}/cmake/QuorvexHostRules.cmake)
quorvex_host_rules(QUORVEX_HOST_RULES)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package-README.txt.in ${PROJECT_BINARY_DIR}/package-README.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package-README.txt DESTINATION . RENAME README.txt)
# The toolchain files a host configures with, one per compiler.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32.cmake ${PROJECT_SOURCE_DIR}/cmake/i686-w64-mingw32-clang.cmake
        DESTINATION ${CMAKE_INSTALL_DATADIR}/Quorvex)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvex.pc.in ${PROJECT_BINARY_DIR}/quorvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvex)
install(EXPORT QuorvexExports NAMESPACE Quorvex:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake
                              INSTALL_DESTINATION ${config_dir}
                              PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake ${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
        DESTINATION ${config_dir})

# The API reference (apidocs/html/index.html), built with the module and
# installed with it; its main page is the user's part of README.md.
find_program(QUORVEX_DOXYGEN doxygen)
option(QUORVEX_DOCS "Build the API reference and install it with the package" ${PROJECT_IS_TOP_LEVEL})
if(QUORVEX_DOCS AND QUORVEX_DOXYGEN)
    set(QUORVEX_GUIDE ${PROJECT_BINARY_DIR}/apidocs/guide.md)
    set(QUORVEX_DIFFERENCES ${PROJECT_BINARY_DIR}/apidocs/differences.md)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
    add_custom_command(OUTPUT ${QUORVEX_GUIDE} ${QUORVEX_DIFFERENCES}
        COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DGUIDE=${QUORVEX_GUIDE}
                -DDIFFERENCES=${QUORVEX_DIFFERENCES} -DVERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR} -P ${PROJECT_SOURCE_DIR}/cmake/make_guide.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/make_guide.cmake
        VERBATIM)
    file(GLOB doc_inputs ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/include/*.hpp
     ${PROJECT_SOURCE_DIR}/include/quorvex/*.hpp ${PROJECT_SOURCE_DIR}/examples/readme/*.cpp)
    set(index ${PROJECT_BINARY_DIR}/apidocs/html/index.html)
    # Doxygen leaves pages of removed classes behind: each run starts afresh.
    add_custom_command(OUTPUT ${index}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/apidocs/html
        COMMAND ${QUORVEX_DOXYGEN} ${PROJECT_BINARY_DIR}/Doxyfile
        DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${QUORVEX_GUIDE} ${QUORVEX_DIFFERENCES} ${doc_inputs}
        COMMENT "Writing the API reference"
        VERBATIM)
    add_custom_target(apidocs ALL DEPENDS ${index})
    install(DIRECTORY ${PROJECT_BINARY_DIR}/apidocs/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)
endif()

# package_zip: installs into a staging folder and packs it with fixed times and order,
# so two builds of the same sources give the same archive.
set(QUORVEX_STAGE ${PROJECT_BINARY_DIR}/stage CACHE INTERNAL "")
set(QUORVEX_ARCHIVE
    ${PROJECT_BINARY_DIR}/Quorvex-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}-win32.zip
    CACHE INTERNAL "")
# Python packs it (CMake's own zip writer keeps the files' access and change
# times); without Python the library configures and builds all the same.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_custom_target(package_zip
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUORVEX_STAGE}
        COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${QUORVEX_STAGE}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/make_zip.py ${QUORVEX_STAGE} ${QUORVEX_ARCHIVE}
        DEPENDS Quorvex
        COMMENT "Packing ${QUORVEX_ARCHIVE}"
        VERBATIM)
    if(TARGET apidocs)
        add_dependencies(package_zip apidocs)
    endif()
endif()
