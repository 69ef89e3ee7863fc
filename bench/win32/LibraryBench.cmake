# The library benchmark under Wine: a Windows program of the win32 preset,
# run by hand or by scripts/bench, never by ctest. It drives the real
# component, walker and dialog as the end-to-end tests' host side does, so it
# is built from those sources.
set(kdr_tests_win32 ${PROJECT_SOURCE_DIR}/tests/win32)
add_executable(kdr_library_bench
  ${CMAKE_CURRENT_LIST_DIR}/LibraryBench.cpp ${CMAKE_CURRENT_LIST_DIR}/FirstOpen.cpp
  ${kdr_tests_win32}/e2e/HostSide.cpp ${kdr_tests_win32}/e2e/UserSide.cpp
  ${kdr_tests_win32}/doubles/ComDoubles.cpp ${kdr_tests_win32}/doubles/ControlDoubles.cpp
  ${kdr_tests_win32}/doubles/HostDoubles.cpp ${kdr_tests_win32}/doubles/Registration.cpp
  ${kdr_tests_win32}/support/WinTestSupport.cpp ${kdr_tests_win32}/support/RegistrySnapshot.cpp
  ${kdr_tests_win32}/doubles/HostTypeLibs.rc)
set_target_properties(kdr_library_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_include_directories(kdr_library_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests ${KDR_GENERATED})
target_link_libraries(kdr_library_bench PRIVATE kdr_component_win32 kdr_kit kdr_contract kdr_warnings GTest::gtest psapi)
target_link_options(kdr_library_bench PRIVATE -municode)
add_dependencies(kdr_library_bench kdr_generated kdr_test_typelibs kdrFileNew412 HostPlatform TXQCmCtl kdrDirWalk412)
