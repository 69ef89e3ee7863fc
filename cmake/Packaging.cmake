# What the Windows build ships, and how: two ZIP packages made by CPack
# (cmake --build --preset win32 --target package, and the same for win64).
#
#   kdrFileNew412-<version>-<arch>.zip
#       the component: the DLL and its language libraries, the registration
#       tool, the type library's IDL, the host-integration document
#   kdrFileNew412-TestRig-NOT-FOR-SHIPPING-<version>-<arch>.zip
#       the stand-ins of the host platform, their registration tool, the
#       demo host and its samples: for trying and testing the component only
#
# Every binary with code goes in stripped (no debug sections, no symbol
# table), with its debug information beside it in <file>.debug, which the
# stripped file names by a .gnu_debuglink section (debuggers find it there).

set(KDR_STRIPPED ${CMAKE_BINARY_DIR}/stripped)
set(KDR_STRIPPED_FILES)

# kdr_strip(TARGET): stripped/<file> and stripped/<file>.debug from the target's file.
function(kdr_strip target)
  set(file ${KDR_STRIPPED}/$<TARGET_FILE_NAME:${target}>)
  add_custom_command(
    OUTPUT ${file} ${file}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KDR_STRIPPED}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug $<TARGET_FILE:${target}> ${file}
    DEPENDS ${target}
    COMMENT "Stripping $<TARGET_FILE_NAME:${target}>, its debug information beside it"
    VERBATIM)
  set(KDR_STRIPPED_FILES ${KDR_STRIPPED_FILES} ${file} ${file}.debug PARENT_SCOPE)
endfunction()

foreach(target IN ITEMS kdrFileNew412 kdrregister HostPlatform TXQCmCtl kdrDirWalk412 kdrDemoHost kdrDemoHelp)
  kdr_strip(${target})
endforeach()
add_custom_target(kdr_stripped ALL DEPENDS ${KDR_STRIPPED_FILES})

# stripped/<the target's file> and its .debug, for install(FILES).
function(kdr_stripped_pair target out)
  set(${out} ${KDR_STRIPPED}/$<TARGET_FILE_NAME:${target}> ${KDR_STRIPPED}/$<TARGET_FILE_NAME:${target}>.debug
      PARENT_SCOPE)
endfunction()

# ---- The component package ----------------------------------------------------------
# component/ holds what goes into one folder on the user's machine: the DLL
# and its language libraries side by side (the locator looks beside the DLL).
kdr_stripped_pair(kdrFileNew412 component_dll)
install(FILES ${component_dll} $<TARGET_FILE:kdrFileNew_ENU> $<TARGET_FILE:kdrFileNew_DEU>
              $<TARGET_FILE:kdrFileNew_JPN>
        DESTINATION component COMPONENT kdrFileNew412)
kdr_stripped_pair(kdrregister register_tool)
install(FILES ${register_tool} DESTINATION tools COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/contract/kdrFileNew412.idl DESTINATION idl COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-integration.md DESTINATION docs COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-component.md RENAME README.md DESTINATION .
        COMPONENT kdrFileNew412)

# ---- The test rig ---------------------------------------------------------------------
# The registry view the demo's settings go to: the one the rig's programs read.
if(KDR_WIN_ARCH STREQUAL "win64")
  set(KDR_REG_VIEW 64)
else()
  set(KDR_REG_VIEW 32)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/run-demo.cmd.in ${CMAKE_BINARY_DIR}/packaging/run-demo.cmd @ONLY
               NEWLINE_STYLE CRLF)
foreach(target IN ITEMS HostPlatform TXQCmCtl kdrDirWalk412)
  kdr_stripped_pair(${target} standin)
  install(FILES ${standin} DESTINATION standins COMPONENT TestRig)
endforeach()
install(FILES ${register_tool} DESTINATION tools COMPONENT TestRig)
kdr_stripped_pair(kdrDemoHost demo_host)
kdr_stripped_pair(kdrDemoHelp demo_help)
install(FILES ${demo_host} ${demo_help} DESTINATION demo COMPONENT TestRig)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/samples DESTINATION demo COMPONENT TestRig)
install(FILES ${CMAKE_BINARY_DIR}/packaging/run-demo.cmd DESTINATION . COMPONENT TestRig)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-testrig.md RENAME README.md DESTINATION . COMPONENT TestRig)

# ---- CPack: one ZIP per package ------------------------------------------------------------
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kdrFileNew412)
set(CPACK_PACKAGE_VENDOR Vorlane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${KDR_WIN_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kdrFileNew412 TestRig)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(KDR_COMPONENT_PACKAGE kdrFileNew412-${PROJECT_VERSION}-${KDR_WIN_ARCH})
set(KDR_TESTRIG_PACKAGE kdrFileNew412-TestRig-NOT-FOR-SHIPPING-${PROJECT_VERSION}-${KDR_WIN_ARCH})
set(CPACK_ARCHIVE_KDRFILENEW412_FILE_NAME ${KDR_COMPONENT_PACKAGE})
set(CPACK_ARCHIVE_TESTRIG_FILE_NAME ${KDR_TESTRIG_PACKAGE})
include(CPack)
