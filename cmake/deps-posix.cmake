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
