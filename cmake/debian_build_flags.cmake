# Debian's build flags (dpkg-buildflags with every hardening feature): the
# stack protector, _FORTIFY_SOURCE, format checks, RELRO and BIND_NOW. PIE
# is asked of CMake itself, as the compiler's default may not be it. The
# source folder (and a build folder outside it) is mapped to "." in file
# names and debug information, so that two builds of one commit in two
# folders give the same bytes; dpkg-buildflags' own map is left out, as it
# drops it for a folder whose name has a space.
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(qv_debian_flags variable output)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            "${QV_DPKG_BUILDFLAGS}" --get "${variable}"
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(${output} "${flags}" PARENT_SCOPE)
endfunction()

qv_debian_flags(CPPFLAGS QV_DEB_CPPFLAGS)
qv_debian_flags(CFLAGS QV_DEB_CFLAGS)
qv_debian_flags(CXXFLAGS QV_DEB_CXXFLAGS)
qv_debian_flags(LDFLAGS QV_DEB_LDFLAGS)

add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE QV_BINARY_DIR_INSIDE)
if(NOT QV_BINARY_DIR_INSIDE)
  add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()

string(APPEND CMAKE_C_FLAGS " ${QV_DEB_CPPFLAGS} ${QV_DEB_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${QV_DEB_CPPFLAGS} ${QV_DEB_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${QV_DEB_LDFLAGS}")
endforeach()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
