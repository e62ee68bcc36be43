// Puts a class's type information into the module's export table.
#ifndef QUORVEX_EXPORT_TYPEINFO_H
#define QUORVEX_EXPORT_TYPEINFO_H

// GCC exports the type information of a dllexport class with its interface
// table; clang before version 15 emits it but leaves it out of the export table
// on this target. A linker directive exports it whatever compiler built the
// module, so that a host linked against either import library runs with either
// module (a second directive for the same name changes nothing). It is a
// top-level statement, which the compilers emit ahead of the functions, in the
// code section that the directive returns to.
#define QUORVEX_EXPORT_TYPEINFO(mangled) \
    __asm__(".section .drectve\n\t.ascii \" -export:\\\"" mangled "\\\",data\"\n\t.text")

#endif
