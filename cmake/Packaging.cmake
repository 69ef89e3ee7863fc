# What the Windows build ships, and how: three ZIP packages made by CPack
# (cmake --build --preset win32 --target package, and the same for win64),
# each with its SHA-256 sum beside it in <package>.zip.sha256.
#
#   kdrFileNew412-<version>-<arch>.zip
#       the component: the DLL and its language libraries, the registration
#       tool, the type library's IDL, the host-integration document
#   kdrFileNew412-TestRig-NOT-FOR-SHIPPING-<version>-<arch>.zip
#       the stand-ins of the host platform, their registration tool, the
#       demo host and its samples: for trying and testing the component only
#   kdrFileNew412-Symbols-<version>-<arch>.zip
#       the debug information of every binary of the other two, in the
#       folders of their binaries: kept for crash analysis, not shipped
#
# Every binary with code goes in stripped (no debug sections, no symbol
# table); its debug information goes to <file>.debug, which the stripped
# file names by a .gnu_debuglink section (debuggers find it beside it).
# With KDR_SIGN_CERT and KDR_SIGN_KEY in CPack's environment (a certificate
# and its private key, PEM), every binary is signed with osslsigncode before
# it is packed (cmake/SignBinaries.cmake; scripts/package --sign).
# --strip-all rather than --strip-debug: on a PE file the latter leaves the
# COFF symbol table (some 0.4 MB of the DLL), which the .debug file keeps.
# The build tree's own binaries stay whole for debugging and the tests; the
# stripped copies (build/<arch>/stripped) are what the packages hold.

# The packages' names, and their top folders: each installs into a folder of
# its own name (cmake --install puts the two side by side).
set(KDR_COMPONENT_PACKAGE kdrFileNew412-${PROJECT_VERSION}-${KDR_WIN_ARCH})
set(KDR_TESTRIG_PACKAGE kdrFileNew412-TestRig-NOT-FOR-SHIPPING-${PROJECT_VERSION}-${KDR_WIN_ARCH})
set(KDR_SYMBOLS_PACKAGE kdrFileNew412-Symbols-${PROJECT_VERSION}-${KDR_WIN_ARCH})

set(KDR_STRIPPED ${CMAKE_BINARY_DIR}/stripped)
set(KDR_STRIPPED_FILES)

# kdr_strip(TARGET FILE-NAME): stripped/<file> and stripped/<file>.debug from
# the target's file (an output's name cannot come from the target itself).
function(kdr_strip target name)
  set(file ${KDR_STRIPPED}/${name})
  add_custom_command(
    OUTPUT ${file} ${file}.debug
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KDR_STRIPPED}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug $<TARGET_FILE:${target}> ${file}
    DEPENDS ${target}
    COMMENT "Stripping ${name}, its debug information beside it"
    VERBATIM)
  set(KDR_STRIPPED_FILES ${KDR_STRIPPED_FILES} ${file} ${file}.debug PARENT_SCOPE)
  set(KDR_STRIPPED_${target} ${file} PARENT_SCOPE)
  set(KDR_DEBUG_${target} ${file}.debug PARENT_SCOPE)
endfunction()

kdr_strip(kdrFileNew412 kdrFileNew412.dll)
kdr_strip(kdrregister kdrregister.exe)
kdr_strip(HostPlatform HostPlatform.dll)
kdr_strip(TXQCmCtl TXQCmCtl.ocx)
kdr_strip(kdrDirWalk412 kdrDirWalk412.ocx)
kdr_strip(kdrDemoHost kdrDemoHost.exe)
kdr_strip(kdrDemoHelp hhctrl.ocx)
add_custom_target(kdr_stripped ALL DEPENDS ${KDR_STRIPPED_FILES})

# ---- The component package ----------------------------------------------------------
# component/ holds what goes into one folder on the user's machine: the DLL
# and its language libraries side by side (the locator looks beside the DLL).
install(FILES ${KDR_STRIPPED_kdrFileNew412} $<TARGET_FILE:kdrFileNew_ENU> $<TARGET_FILE:kdrFileNew_DEU>
              $<TARGET_FILE:kdrFileNew_JPN>
        DESTINATION ${KDR_COMPONENT_PACKAGE}/component COMPONENT kdrFileNew412)
# The component's assembly manifest, for registration-free COM.
if(KDR_WIN_ARCH STREQUAL "win64")
  set(KDR_MANIFEST_ARCH amd64)
else()
  set(KDR_MANIFEST_ARCH x86)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/kdrFileNew412.manifest.in
               ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.manifest @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.manifest
        DESTINATION ${KDR_COMPONENT_PACKAGE}/component COMPONENT kdrFileNew412)
install(FILES ${KDR_STRIPPED_kdrregister} DESTINATION ${KDR_COMPONENT_PACKAGE}/tools COMPONENT kdrFileNew412)
# sdk/: what a host builds against. The component's type library as IDL, as
# the .tlb embedded in the DLL and as the C/C++ header widl makes of it; the
# host contract (the host platform's services, the command control and the
# walker with their events and member ids) as IDL and headers.
foreach(name kdrFileNew412 HostPlatform TXQComndLib kdrDirWalk412)
  install(FILES ${PROJECT_SOURCE_DIR}/contract/${name}.idl ${KDR_GENERATED}/${name}.h
          DESTINATION ${KDR_COMPONENT_PACKAGE}/sdk COMPONENT kdrFileNew412)
endforeach()
install(FILES ${KDR_GENERATED}/kdrFileNew412.tlb DESTINATION ${KDR_COMPONENT_PACKAGE}/sdk COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-integration.md
        DESTINATION ${KDR_COMPONENT_PACKAGE}/docs COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${KDR_COMPONENT_PACKAGE} COMPONENT kdrFileNew412)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-component.md RENAME README.md
        DESTINATION ${KDR_COMPONENT_PACKAGE} COMPONENT kdrFileNew412)

# ---- The test rig ---------------------------------------------------------------------
# The registry view the demo's settings go to: the one the rig's programs read.
if(KDR_WIN_ARCH STREQUAL "win64")
  set(KDR_REG_VIEW 64)
else()
  set(KDR_REG_VIEW 32)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/run-demo.cmd.in ${CMAKE_BINARY_DIR}/packaging/run-demo.cmd @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${KDR_STRIPPED_HostPlatform} ${KDR_STRIPPED_TXQCmCtl} ${KDR_STRIPPED_kdrDirWalk412}
        DESTINATION ${KDR_TESTRIG_PACKAGE}/standins COMPONENT TestRig)
install(FILES ${KDR_STRIPPED_kdrregister} DESTINATION ${KDR_TESTRIG_PACKAGE}/tools COMPONENT TestRig)
install(FILES ${KDR_STRIPPED_kdrDemoHost} ${KDR_STRIPPED_kdrDemoHelp}
        DESTINATION ${KDR_TESTRIG_PACKAGE}/demo COMPONENT TestRig)

# ---- The symbols --------------------------------------------------------------------------
# Each .debug file in the folder its binary has in its package.
install(FILES ${KDR_DEBUG_kdrFileNew412} DESTINATION ${KDR_SYMBOLS_PACKAGE}/component COMPONENT Symbols)
install(FILES ${KDR_DEBUG_kdrregister} DESTINATION ${KDR_SYMBOLS_PACKAGE}/tools COMPONENT Symbols)
install(FILES ${KDR_DEBUG_HostPlatform} ${KDR_DEBUG_TXQCmCtl} ${KDR_DEBUG_kdrDirWalk412}
        DESTINATION ${KDR_SYMBOLS_PACKAGE}/standins COMPONENT Symbols)
install(FILES ${KDR_DEBUG_kdrDemoHost} ${KDR_DEBUG_kdrDemoHelp} DESTINATION ${KDR_SYMBOLS_PACKAGE}/demo
        COMPONENT Symbols)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/samples DESTINATION ${KDR_TESTRIG_PACKAGE}/demo COMPONENT TestRig)
# The stand-in command control's driver, and a minimal host that uses it.
install(FILES ${PROJECT_SOURCE_DIR}/contract/zuCommandDriver.idl ${KDR_GENERATED}/zuCommandDriver.h
        DESTINATION ${KDR_TESTRIG_PACKAGE}/sdk COMPONENT TestRig)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/samplehost/SampleHost.cpp ${PROJECT_SOURCE_DIR}/packaging/samplehost/README.md
        DESTINATION ${KDR_TESTRIG_PACKAGE}/sdk/samplehost COMPONENT TestRig)
install(FILES ${CMAKE_BINARY_DIR}/packaging/run-demo.cmd DESTINATION ${KDR_TESTRIG_PACKAGE} COMPONENT TestRig)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-testrig.md RENAME README.md
        DESTINATION ${KDR_TESTRIG_PACKAGE} COMPONENT TestRig)

# ---- The installer: an MSI per width, made with wixl -------------------------------------------
# The component's folder and the registry rows QORRegisterServer writes
# (wixl has no COM elements), in build/<arch>/packages with its SHA-256 sum
# beside it. Made when wixl is installed (scripts/setup installs it).
set(KDR_MSI ${CMAKE_BINARY_DIR}/packages/${KDR_COMPONENT_PACKAGE}.msi)
find_program(KDR_WIXL wixl)
if(KDR_WIXL)
  if(KDR_WIN_ARCH STREQUAL "win64")
    set(KDR_MSI_PLATFORM x64)
    set(KDR_MSI_WIN64 yes)
    set(KDR_MSI_PROGRAM_FILES ProgramFiles64Folder)
    set(KDR_MSI_UPGRADE_CODE A73FE375-1279-4523-862C-EAF64047AA6C)
    set(KDR_MSI_COMPONENT_GUID 7E8C617C-56C6-428D-81C6-CECC3BA533FA)
  else()
    set(KDR_MSI_PLATFORM x86)
    set(KDR_MSI_WIN64 no)
    set(KDR_MSI_PROGRAM_FILES ProgramFilesFolder)
    set(KDR_MSI_UPGRADE_CODE E9DF4ACA-544E-4240-86A7-57709F8E2A69)
    set(KDR_MSI_COMPONENT_GUID BFCB058E-7E76-44EB-AC68-B7FDE70DD4E5)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/kdrFileNew412.wxs.in ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.wxs.gen
                 @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.wxs
       INPUT ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.wxs.gen)
  add_custom_command(
    OUTPUT ${KDR_MSI} ${KDR_MSI}.sha256
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packages
    COMMAND ${KDR_WIXL} -a ${KDR_MSI_PLATFORM} -o ${KDR_MSI} ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.wxs
    COMMAND ${CMAKE_COMMAND} -DFILE=${KDR_MSI} -P ${PROJECT_SOURCE_DIR}/cmake/Sha256File.cmake
    DEPENDS ${KDR_STRIPPED_kdrFileNew412} kdrFileNew_ENU kdrFileNew_DEU kdrFileNew_JPN
            ${CMAKE_BINARY_DIR}/packaging/kdrFileNew412.wxs
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}  # wixl takes the files' paths relative to it
    COMMENT "wixl ${KDR_COMPONENT_PACKAGE}.msi"
    VERBATIM)
  add_custom_target(kdr_msi ALL DEPENDS ${KDR_MSI})
  # After the stripped binaries' own target: a rule's output that two targets
  # list is otherwise made by both at once, and the MSI took a DLL half
  # written by the second objcopy (one that does not load).
  add_dependencies(kdr_msi kdr_stripped)
endif()

# ---- The packages as a host vendor meets them ----------------------------------------------
# Made by CPack from the build, unpacked and used in a fresh Wine prefix
# (tests/package/check_packages.sh): the component registers, is created by
# its programmatic id and unregisters to nothing; the test rig's demo runs.
if(BUILD_TESTING)
  set(check ${PROJECT_SOURCE_DIR}/tests/package/check_packages.sh)
  set(environment KDR_BUILD_DIR=${CMAKE_BINARY_DIR} KDR_WIN_ARCH=${KDR_WIN_ARCH}
                  KDR_COMPONENT_PACKAGE=${KDR_COMPONENT_PACKAGE} KDR_TESTRIG_PACKAGE=${KDR_TESTRIG_PACKAGE}
                  KDR_SYMBOLS_PACKAGE=${KDR_SYMBOLS_PACKAGE} KDR_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                  KDR_OBJDUMP=${CMAKE_OBJDUMP} KDR_OBJCOPY=${CMAKE_OBJCOPY} KDR_CXX=${CMAKE_CXX_COMPILER}
                  KDR_MSI=${KDR_MSI})
  add_test(NAME Package.MakesTheZipsWithTheirSumsStrippedBinariesAndASymbolsZip COMMAND bash ${check} make)
  add_test(NAME Package.ComponentRegistersIsCreatedByProgIdAndUnregistersToNothing COMMAND bash ${check} component)
  add_test(NAME Package.TestRigDemoRunsFromItsPackage COMMAND bash ${check} testrig)
  add_test(NAME Package.SignedWithTheCertificateGivenElseUnsigned COMMAND bash ${check} sign)
  add_test(NAME Package.SampleHostBuiltFromTheSdkMakesADocument COMMAND bash ${check} samplehost)
  if(KDR_WIXL)
    add_test(NAME Package.MsiInstallsTheComponentADocumentIsMadeAndRemovalLeavesNothing COMMAND bash ${check} msi)
    set_tests_properties(Package.MsiInstallsTheComponentADocumentIsMadeAndRemovalLeavesNothing PROPERTIES
                         FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK "kdr_package_prefix;kdr_desktop"
                         ENVIRONMENT "${environment}" TIMEOUT 300)
  endif()
  add_test(NAME Package.RegistrationFreeTheSampleHostMakesADocumentAndWritesNoClass COMMAND bash ${check} regfree)
  set_tests_properties(Package.RegistrationFreeTheSampleHostMakesADocumentAndWritesNoClass PROPERTIES
                       FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK "kdr_package_prefix;kdr_desktop"
                       ENVIRONMENT "${environment}" TIMEOUT 300)
  set_tests_properties(Package.SampleHostBuiltFromTheSdkMakesADocument PROPERTIES
                       FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK "kdr_package_prefix;kdr_desktop"
                       ENVIRONMENT "${environment}" TIMEOUT 300)
  add_test(NAME Package.BothWidthsSideBySideEachSurvivesTheOthersRemoval COMMAND bash ${check} sidebyside)
  set_tests_properties(Package.BothWidthsSideBySideEachSurvivesTheOthersRemoval PROPERTIES
                       FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK kdr_package_prefix ENVIRONMENT "${environment}"
                       SKIP_RETURN_CODE 77 TIMEOUT 300)
  set_tests_properties(Package.SignedWithTheCertificateGivenElseUnsigned PROPERTIES
                       FIXTURES_REQUIRED kdr_packages ENVIRONMENT "${environment}" TIMEOUT 300)
  # The fresh prefix's first start and the demo show windows of their own
  # on the session's display: not while other tests drive theirs (the lock
  # of tests/win32/CMakeLists.txt).
  set_tests_properties(Package.MakesTheZipsWithTheirSumsStrippedBinariesAndASymbolsZip PROPERTIES
                       FIXTURES_SETUP kdr_packages RESOURCE_LOCK kdr_desktop ENVIRONMENT "${environment}" TIMEOUT 600)
  set_tests_properties(Package.ComponentRegistersIsCreatedByProgIdAndUnregistersToNothing PROPERTIES
                       FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK kdr_package_prefix ENVIRONMENT "${environment}"
                       TIMEOUT 300)
  set_tests_properties(Package.TestRigDemoRunsFromItsPackage PROPERTIES
                       FIXTURES_REQUIRED kdr_packages RESOURCE_LOCK "kdr_package_prefix;kdr_desktop"
                       ENVIRONMENT "${environment}" TIMEOUT 300)
endif()

# ---- CPack: one ZIP per package ------------------------------------------------------------
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kdrFileNew412)
set(CPACK_PACKAGE_VENDOR Vorlane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${KDR_WIN_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kdrFileNew412 TestRig Symbols)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SignBinaries.cmake)
# The top folders are the install rules' own (above).
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_KDRFILENEW412_FILE_NAME ${KDR_COMPONENT_PACKAGE})
set(CPACK_ARCHIVE_TESTRIG_FILE_NAME ${KDR_TESTRIG_PACKAGE})
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME ${KDR_SYMBOLS_PACKAGE})
include(CPack)
