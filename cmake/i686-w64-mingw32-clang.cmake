# Cross-compiling for 32-bit Windows with clang, against the same mingw-w64
# headers, libraries and GCC C++ runtime as the GCC build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUORVEX_TRIPLE i686-w64-mingw32)
set(gcc_lib /usr/lib/gcc/${QUORVEX_TRIPLE}/12-posix)

# What the compiler needs for this target travels with the compiler command
# itself, so that a project's or a user's own CMAKE_<LANG>_FLAGS and linker
# flags add to it and never replace it:
#   -B     GCC's crtbegin.o/crtend.o, which register the DWARF unwind tables
#          (without them exceptions end in terminate());
#   -L     GCC's runtime libraries;
#   -fuse-ld=lld  a linker that reads LLVM bitcode too (-flto, IPO);
#   -Qunused-arguments  -L is unused when only compiling.
set(link_flags -B${gcc_lib} -L${gcc_lib} -fuse-ld=lld -Qunused-arguments)
set(CMAKE_C_COMPILER clang-14 ${link_flags})
# GCC's C++ headers, the C++ runtime's own.
set(CMAKE_CXX_COMPILER clang++-14 -isystem ${gcc_lib}/include/c++ -isystem ${gcc_lib}/include/c++/${QUORVEX_TRIPLE}
    ${link_flags})
set(CMAKE_C_COMPILER_TARGET ${QUORVEX_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QUORVEX_TRIPLE})
set(CMAKE_RC_COMPILER ${QUORVEX_TRIPLE}-windres)
set(CMAKE_AR ${QUORVEX_TRIPLE}-ar)
set(CMAKE_RANLIB ${QUORVEX_TRIPLE}-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# GCC's posix-threads runtime needs winpthread, which clang's driver does not add.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwinpthread -lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid -lcomdlg32 -ladvapi32"
    CACHE STRING "Libraries linked into every C++ program")
