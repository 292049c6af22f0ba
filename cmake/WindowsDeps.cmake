# Libraries of the Windows cross build, all from Debian:
#   nlohmann-json   header-only; its CMake package would add /usr/include,
#                   whose C headers hide mingw's own, so the build points at a
#                   folder holding only nlohmann/
#   brotli          Debian's source package (scripts/fetch-brotli-source puts
#                   it in .deps/brotli), built here for mingw
#   GoogleTest      /usr/src/googletest, built here for mingw
# Each is offered under the target name the Linux build gives it, so the
# platform-neutral targets link the same names on both platforms.

# ---------------------------------------------------------------- nlohmann-json
find_path(VEILORA_NLOHMANN_HEADER_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_nlohmann_only "${CMAKE_BINARY_DIR}/include-nlohmann")
file(MAKE_DIRECTORY "${_nlohmann_only}")
file(CREATE_LINK "${VEILORA_NLOHMANN_HEADER_DIR}/nlohmann" "${_nlohmann_only}/nlohmann" SYMBOLIC)
add_library(veilora_nlohmann_json INTERFACE)
target_include_directories(veilora_nlohmann_json SYSTEM INTERFACE "${_nlohmann_only}")
add_library(nlohmann_json::nlohmann_json ALIAS veilora_nlohmann_json)

# ---------------------------------------------------------------- brotli
set(VEILORA_BROTLI_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.deps/brotli" CACHE PATH
    "Debian's brotli source package, unpacked (scripts/fetch-brotli-source)")
if(NOT EXISTS "${VEILORA_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h")
  message(FATAL_ERROR "No brotli source in ${VEILORA_BROTLI_SOURCE_DIR}: run scripts/install-deps "
                      "(it fetches Debian's brotli source package with scripts/fetch-brotli-source).")
endif()
file(GLOB _brotli_common CONFIGURE_DEPENDS "${VEILORA_BROTLI_SOURCE_DIR}/c/common/*.c")
file(GLOB _brotli_dec CONFIGURE_DEPENDS "${VEILORA_BROTLI_SOURCE_DIR}/c/dec/*.c")
file(GLOB _brotli_enc CONFIGURE_DEPENDS "${VEILORA_BROTLI_SOURCE_DIR}/c/enc/*.c")
add_library(veilora_brotli_common STATIC ${_brotli_common})
target_include_directories(veilora_brotli_common SYSTEM PUBLIC "${VEILORA_BROTLI_SOURCE_DIR}/c/include")
add_library(veilora_brotli_dec STATIC ${_brotli_dec})
target_link_libraries(veilora_brotli_dec PUBLIC veilora_brotli_common)
# The encoder only serves the tests, which compress their own fixtures.
add_library(veilora_brotli_enc STATIC EXCLUDE_FROM_ALL ${_brotli_enc})
target_link_libraries(veilora_brotli_enc PUBLIC veilora_brotli_common)
foreach(lib veilora_brotli_common veilora_brotli_dec veilora_brotli_enc)
  target_compile_options(${lib} PRIVATE -w)
endforeach()
add_library(PkgConfig::BROTLI ALIAS veilora_brotli_dec)
add_library(PkgConfig::BROTLIENC ALIAS veilora_brotli_enc)

# ---------------------------------------------------------------- GoogleTest
if(VEILORA_TESTS)
  set(_gtest_source /usr/src/googletest)
  if(NOT EXISTS "${_gtest_source}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source in ${_gtest_source}: install googletest (scripts/deps.txt).")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${_gtest_source}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
