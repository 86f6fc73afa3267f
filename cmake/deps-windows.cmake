# The Windows cross-build's dependencies: static libraries that
# scripts/windows-deps.sh built into KSX_WIN_DEPS from Debian source
# packages, zlib from Debian's mingw package, and the Windows libraries
# behind src/platform/win/. Everything is linked into the one .exe.
if(NOT KSX_WIN_DEPS)
  message(FATAL_ERROR "KSX_WIN_DEPS must name the prefix of scripts/windows-deps.sh")
endif()

enable_language(RC)  # the manifest

# Windows 10 APIs; no min/max macros to break std::min.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)

find_package(PkgConfig REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} "${KSX_WIN_DEPS}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# An imported target for a static library, with the private libraries its
# pkg-config file names (CMake's own modules would link the shared set).
function(ksx_static_package target var module)
  cmake_parse_arguments(ARG "" "" "DEFINES" ${ARGN})
  pkg_check_modules(${var} REQUIRED ${module})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} INTERFACE ${${var}_STATIC_INCLUDE_DIRS})
  # The flags as written: they may name an archive by its path.
  target_link_libraries(${target} INTERFACE ${${var}_STATIC_LDFLAGS})
  target_compile_options(${target} INTERFACE ${${var}_STATIC_CFLAGS_OTHER})
  target_compile_definitions(${target} INTERFACE ${ARG_DEFINES})
endfunction()

ksx_static_package(CURL::libcurl CURL libcurl>=${KSX_MIN_CURL} DEFINES CURL_STATICLIB)
ksx_static_package(PkgConfig::LIBARCHIVE LIBARCHIVE libarchive>=${KSX_MIN_LIBARCHIVE} DEFINES LIBARCHIVE_STATIC)
ksx_static_package(PkgConfig::LIBCRYPT LIBCRYPT libcrypt>=${KSX_MIN_LIBCRYPT})
ksx_static_package(EXPAT::EXPAT EXPAT expat>=${KSX_MIN_EXPAT} DEFINES XML_STATIC)

# Header-only on this side: the single header from Debian's source package,
# and nlohmann/json copied from Debian's package.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${KSX_WIN_DEPS}/include)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KSX_WIN_DEPS}/include)

# Boost.Beast and Asio, the HTTP engine, are header-only: Debian's own
# headers (libboost-dev), reached through a folder that holds nothing else,
# so the cross-compiler sees no other header of the build machine.
find_path(KSX_BOOST_INCLUDE boost/version.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KSX_BOOST_INCLUDE)
  message(FATAL_ERROR "Boost headers not found: install libboost-dev")
endif()
file(STRINGS ${KSX_BOOST_INCLUDE}/boost/version.hpp boost_version REGEX "^#define BOOST_VERSION [0-9]+$")
string(REGEX MATCH "[0-9]+$" boost_version "${boost_version}")
math(EXPR boost_major "${boost_version} / 100000")
math(EXPR boost_minor "${boost_version} / 100 % 1000")
if("${boost_major}.${boost_minor}" VERSION_LESS KSX_MIN_BOOST)
  message(FATAL_ERROR "Boost ${boost_major}.${boost_minor} is older than ${KSX_MIN_BOOST}")
endif()
set(boost_root ${CMAKE_BINARY_DIR}/include/boost-headers)
file(MAKE_DIRECTORY ${boost_root})
file(CREATE_LINK ${KSX_BOOST_INCLUDE}/boost ${boost_root}/boost SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
target_include_directories(Boost::headers INTERFACE ${boost_root})
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)

# What src/platform/win/ calls; normaliz: NormalizeString (names compared as
# the file system does).
set(KSX_WIN_SYSTEM_LIBS bcrypt ws2_32 iphlpapi advapi32 shell32 ole32 uuid user32 normaliz)
