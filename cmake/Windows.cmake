# Helpers of the Windows build, defined before any folder uses them: type
# libraries and COM headers from IDL files, resource-only libraries, and
# in-process servers with their resources and exports.

# The target's width: 32-bit (i686) or 64-bit (x86-64) Windows. Type
# libraries say which (SYS_WIN32 or SYS_WIN64) and register under that name.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KDR_WIN_ARCH win64)
  set(KDR_STDOLE_PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows)
else()
  set(KDR_WIN_ARCH win32)
  set(KDR_STDOLE_PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows)
endif()

find_program(KDR_WIDL_EXE NAMES ${KDR_WIDL} i686-w64-mingw32-widl widl REQUIRED)
find_path(KDR_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(KDR_STDOLE_DIR stdole2.tlb PATHS ${KDR_STDOLE_PATHS} NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# What widl makes: NAME.h, NAME_i.c and NAME.tlb, for every target and every
# resource script (windres finds the type libraries there).
set(KDR_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KDR_GENERATED})

# kdrVersion.h there: the project's version for every version resource.
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)

# The Release build carries debug information too: packaging splits it off
# into .debug files beside the stripped binaries (cmake/Packaging.cmake).
add_compile_options($<$<CONFIG:Release>:-g>)
# Their paths are the project's, not the build machine's: the sources under
# kdrFileNew412/, the generated files under kdrFileNew412/build/ (the later
# map is tried first, and the build folder may lie inside the sources).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=kdrFileNew412
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=kdrFileNew412/build)

# Every binary says in its PE header the oldest Windows it runs on: Vista
# (6.0), the first with RegDeleteTreeW, GetTickCount64 and
# CompareStringOrdinal, which the component imports.
add_link_options(-Wl,--major-subsystem-version,6,--minor-subsystem-version,0
                 -Wl,--major-os-version,6,--minor-os-version,0)

# The system libraries of the Windows code.
set(KDR_WIN32_LIBS ole32 oleaut32 uuid comctl32 shell32 shlwapi gdi32 user32 advapi32 version)

# kdr_widl(NAME idl): NAME.h, NAME_i.c and NAME.tlb in the generated folder.
function(kdr_widl name idl)
  set(out ${KDR_GENERATED}/${name})
  add_custom_command(
    OUTPUT ${out}.h ${out}_i.c ${out}.tlb
    COMMAND ${KDR_WIDL_EXE} -I${KDR_WINE_IDL_DIR} -L${KDR_STDOLE_DIR} --${KDR_WIN_ARCH}
            -h -H ${out}.h -u -U ${out}_i.c -t -T ${out}.tlb ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${name}.idl"
    VERBATIM)
endfunction()

# kdr_resource_dll(TARGET rc-file output-dir): a library of resources only.
function(kdr_resource_dll target rc dir)
  add_library(${target} SHARED ${rc})
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C RUNTIME_OUTPUT_DIRECTORY ${dir})
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0)
  set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS -c 65001)
endfunction()

# kdr_com_dll(TARGET FILE-NAME RC DEF TLB... SOURCES src...): an in-process
# server in the build's top folder, its resource script embedding the named
# type libraries of the generated folder and its exports by ordinal.
function(kdr_com_dll target file rc def)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "TLB;SOURCES")
  add_library(${target} SHARED ${arg_SOURCES} ${rc} ${def})
  get_filename_component(base ${file} NAME_WE)
  get_filename_component(suffix ${file} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${suffix}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib LINKER_LANGUAGE CXX)
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  target_include_directories(${target} PRIVATE ${KDR_GENERATED})
  list(TRANSFORM arg_TLB PREPEND ${KDR_GENERATED}/)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${arg_TLB})
  add_dependencies(${target} kdr_generated)
endfunction()
