# Cross-compiling for 32-bit Windows with clang, against the same mingw-w64
# headers, libraries and GCC C++ runtime as the GCC build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUORVEX_TRIPLE i686-w64-mingw32)
set(gcc_lib /usr/lib/gcc/${QUORVEX_TRIPLE}/12-posix)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${QUORVEX_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QUORVEX_TRIPLE})
set(CMAKE_RC_COMPILER ${QUORVEX_TRIPLE}-windres)
set(CMAKE_AR ${QUORVEX_TRIPLE}-ar)
set(CMAKE_RANLIB ${QUORVEX_TRIPLE}-ranlib)

set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc_lib}/include/c++ -isystem ${gcc_lib}/include/c++/${QUORVEX_TRIPLE}")
# -B makes the driver take GCC's crtbegin.o/crtend.o, which register the DWARF
# unwind tables; without them exceptions end in terminate().
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${gcc_lib} -L${gcc_lib}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-B${gcc_lib} -L${gcc_lib}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-B${gcc_lib} -L${gcc_lib}")

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC's posix-threads runtime needs winpthread, which clang's driver does not add.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwinpthread -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32"
    CACHE STRING "Libraries linked into every C++ program")
