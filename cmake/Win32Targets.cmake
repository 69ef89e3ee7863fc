# The Windows side of the build: type libraries and COM headers from the IDL
# files, the component DLL with its resources and exports, the language
# resource libraries, and the Windows test executables (run under Wine).

find_program(KDR_WIDL_EXE NAMES ${KDR_WIDL} i686-w64-mingw32-widl widl REQUIRED)
find_path(KDR_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(KDR_STDOLE_DIR stdole2.tlb PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(KDR_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KDR_GENERATED})

# kdr_widl(NAME idl): NAME.h, NAME_i.c and NAME.tlb in the generated folder.
function(kdr_widl name idl)
  set(out ${KDR_GENERATED}/${name})
  add_custom_command(
    OUTPUT ${out}.h ${out}_i.c ${out}.tlb
    COMMAND ${KDR_WIDL_EXE} -I${KDR_WINE_IDL_DIR} -L${KDR_STDOLE_DIR} --win32
            -h -H ${out}.h -u -U ${out}_i.c -t -T ${out}.tlb ${CMAKE_SOURCE_DIR}/${idl}
    DEPENDS ${CMAKE_SOURCE_DIR}/${idl}
    COMMENT "widl ${idl}"
    VERBATIM)
endfunction()

kdr_widl(kdrFileNew412 component/win32/kdrFileNew412.idl)
kdr_widl(HostPlatform host/idl/HostPlatform.idl)
kdr_widl(TXQComndLib host/idl/TXQComndLib.idl)
kdr_widl(kdrDirWalk412 host/idl/kdrDirWalk412.idl)
set(KDR_GUID_SOURCES ${KDR_GENERATED}/kdrFileNew412_i.c ${KDR_GENERATED}/HostPlatform_i.c
                     ${KDR_GENERATED}/TXQComndLib_i.c ${KDR_GENERATED}/kdrDirWalk412_i.c)
add_custom_target(kdr_generated DEPENDS ${KDR_GUID_SOURCES})

set(KDR_WIN32_LIBS ole32 oleaut32 uuid comctl32 shell32 shlwapi gdi32 user32 advapi32 version)

# The adapters, with the interface and class ids of the four libraries.
target_sources(kdr_win32 PRIVATE ${KDR_GUID_SOURCES})
target_include_directories(kdr_win32 PUBLIC ${KDR_GENERATED})
add_dependencies(kdr_win32 kdr_generated)
target_link_libraries(kdr_win32 PUBLIC ${KDR_WIN32_LIBS})

# ---- The component ------------------------------------------------------------
# The exports are compiled into the DLL itself (a .def file does not pull
# objects out of a static library).
add_library(kdrFileNew412 SHARED
  ${CMAKE_SOURCE_DIR}/component/win32/Exports.cpp
  ${CMAKE_SOURCE_DIR}/component/win32/kdrFileNew412.rc
  ${CMAKE_SOURCE_DIR}/component/win32/kdrFileNew412.def)
set_target_properties(kdrFileNew412 PROPERTIES PREFIX "" OUTPUT_NAME kdrFileNew412
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINKER_LANGUAGE CXX)
target_link_libraries(kdrFileNew412 PRIVATE kdr_win32 kdr_core kdr_warnings)
target_link_options(kdrFileNew412 PRIVATE -Wl,--enable-stdcall-fixup)
# windres finds the type library in the generated folder.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/component/win32/kdrFileNew412.rc APPEND PROPERTY
             OBJECT_DEPENDS ${KDR_GENERATED}/kdrFileNew412.tlb)
target_include_directories(kdrFileNew412 PRIVATE ${KDR_GENERATED})
add_dependencies(kdrFileNew412 kdr_generated)

# kdr_resource_dll(TARGET rc-file [output-dir]): a library of resources only.
function(kdr_resource_dll target rc)
  add_library(${target} SHARED ${rc})
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C
                        RUNTIME_OUTPUT_DIRECTORY ${ARGV2})
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=0)
  set_property(SOURCE ${rc} APPEND PROPERTY COMPILE_OPTIONS -c 65001)
endfunction()

# ---- The language libraries, beside the component -------------------------------
file(GLOB KDR_LANGUAGE_RC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/langlib/*.rc)
foreach(rc IN LISTS KDR_LANGUAGE_RC)
  get_filename_component(name ${rc} NAME_WE)
  kdr_resource_dll(${name} ${rc} ${CMAKE_BINARY_DIR})
  add_dependencies(kdrFileNew412 ${name})
endforeach()
