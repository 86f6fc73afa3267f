# Debian's packages for the build machine's own system.
find_package(PkgConfig REQUIRED)
# cpp-httplib: the tests' own servers and clients; the program no longer uses it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib>=${KSX_MIN_HTTPLIB})
# Boost.Beast on Boost.Asio (header-only): the program's HTTP engine, inside
# web/http_server.cpp only. It reads the request head and body under limits we
# set, gives every read and write its own deadline, serves many idle
# connections from a couple of threads without polling, and builds with mingw.
find_package(Boost ${KSX_MIN_BOOST} REQUIRED)
# libarchive: unpacking the downloaded runtimes (.tar.gz, .zip), inside
# archives/ only.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive>=${KSX_MIN_LIBARCHIVE})
pkg_check_modules(LIBCRYPT REQUIRED IMPORTED_TARGET libcrypt>=${KSX_MIN_LIBCRYPT})
find_package(CURL ${KSX_MIN_CURL} REQUIRED)
find_package(nlohmann_json ${KSX_MIN_JSON} REQUIRED)
# libcrypto: the digests and random bytes behind platform/hash.h.
find_package(OpenSSL ${KSX_MIN_OPENSSL} REQUIRED)
# expat: the XML of maven metadata (Forge, NeoForge) has no JSON form. Debian's
# long-maintained streaming parser, used only by mcsrc/maven.cpp.
find_package(EXPAT ${KSX_MIN_EXPAT} REQUIRED)
# libunistring: Unicode case folding and normalisation, for telling names
# apart the way a case-insensitive file system does (platform/posix/unicode.cpp
# only; Windows has the same in its own API). Debian ships no pkg-config file.
find_path(UNISTRING_INCLUDE_DIR unicase.h)
find_library(UNISTRING_LIBRARY unistring)
if(NOT UNISTRING_INCLUDE_DIR OR NOT UNISTRING_LIBRARY)
  message(FATAL_ERROR "libunistring not found: install libunistring-dev")
endif()
file(STRINGS ${UNISTRING_INCLUDE_DIR}/unistring/version.h unistring_version
     REGEX "^#define _LIBUNISTRING_VERSION 0x[0-9a-fA-F]+")
string(REGEX MATCH "0x[0-9a-fA-F]+" unistring_version "${unistring_version}")
math(EXPR unistring_major "${unistring_version} >> 16")
math(EXPR unistring_minor "(${unistring_version} >> 8) & 255")
if("${unistring_major}.${unistring_minor}" VERSION_LESS KSX_MIN_UNISTRING)
  message(FATAL_ERROR "libunistring ${unistring_major}.${unistring_minor} is older than ${KSX_MIN_UNISTRING}")
endif()
add_library(Unistring::unistring UNKNOWN IMPORTED)
set_target_properties(Unistring::unistring PROPERTIES
  IMPORTED_LOCATION ${UNISTRING_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${UNISTRING_INCLUDE_DIR})
