# The one version of the build: the CMake project's (project() in the top
# CMakeLists.txt). It goes into every version resource through the header
# kdrVersion.h of the generated folder, and into the packages' names.
#
# The component's version texts have the form major.minor.build with the
# minor number in two digits and the build number in four: 1.0.0.299 is
# "1.00.0299". That form has no place for the third number, so it must be 0.
if(NOT PROJECT_VERSION_PATCH EQUAL 0)
  message(FATAL_ERROR "version ${PROJECT_VERSION}: the version texts (major.minor.build, \"1.00.0299\") "
                      "have no place for the third number; it must be 0")
endif()
if(NOT PROJECT_VERSION_TWEAK MATCHES "^[0-9]+$")
  message(FATAL_ERROR "version ${PROJECT_VERSION}: four numbers are needed, the last one the build number")
endif()

# value padded with zeros on the left to width digits
function(kdr_zero_pad value width out)
  string(LENGTH "${value}" length)
  while(length LESS width)
    string(PREPEND value "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

kdr_zero_pad(${PROJECT_VERSION_MINOR} 2 kdr_minor_text)
kdr_zero_pad(${PROJECT_VERSION_TWEAK} 4 kdr_build_text)
set(KDR_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${kdr_minor_text}.${kdr_build_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/kdrVersion.h.in ${KDR_GENERATED}/kdrVersion.h @ONLY)
