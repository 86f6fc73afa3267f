# Kestrelix: `make run` to start it, `make test` to check it.
# SAN=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/.

BUILD_DIR := build$(if $(SAN),-san)
# ccache keeps compiled objects under ~/.cache/ccache; paths below the clone
# are hashed relative to it, so a fresh clone in another folder hits too.
CCACHE := $(shell command -v ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CMAKE_FLAGS := $(if $(SAN),-DKSX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug,) \
	$(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE))
JOBS ?= $(shell nproc)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

# The Windows cross-build: the mingw-w64 toolchain, Debian's mingw zlib, the
# tools that build the other libraries from Debian source packages, and
# Wine to run the result. Defined before PACKAGES, which expands it at once.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev autoconf automake libtool \
	wine wine64
# Debian packages the build, the tests and the benchmarks need.
PACKAGES := g++ cmake make pkg-config ccache \
	libcpp-httplib-dev libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libarchive-dev \
	libssl-dev libcrypt-dev libexpat1-dev libunistring-dev libgtest-dev libgmock-dev libbenchmark-dev \
	chromium fonts-wqy-microhei curl iproute2 openjdk-17-jdk-headless \
	$(WINDOWS_PACKAGES)
WIN_BUILD_DIR := build-win

.PHONY: all build deps run test bench clean e2e-deps windows windows-deps windows-test windows-unit

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing="$$missing nodejs npm"; fi; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD_DIR)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# build-win/kestrelix.exe: one statically linked x86-64 executable. The
# dependencies are built once into build-win/deps and kept there.
windows-deps: deps
	scripts/windows-deps.sh $(WIN_BUILD_DIR)/deps

windows: windows-deps
	cmake -S . -B $(WIN_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) \
	  -DKSX_WIN_DEPS=$(abspath $(WIN_BUILD_DIR)/deps) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS) --target kestrelix

# A development run keeps its data in run/ (the program uses its working
# directory when started from a build tree).
run: build
	mkdir -p run && cd run && ../$(BUILD_DIR)/kestrelix $(ARGS)

# The browser tests' own packages, from the committed lock file.
e2e-deps:
	@if [ -f tests/e2e/package-lock.json ] && ! [ tests/e2e/node_modules/.package-lock.json -nt tests/e2e/package-lock.json ]; then \
	  cd tests/e2e && npm ci --no-audit --no-fund; fi

# With Wine present (make deps installs it) the Windows build's unit tests
# and smoke run follow; a sanitizer build has no Windows counterpart.
test: build e2e-deps
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@if [ -z "$(SAN)" ] && command -v wine >/dev/null; then \
	  $(MAKE) --no-print-directory windows-unit windows-test; fi

# The Windows build's smoke run under Wine; it also times the Linux
# build's start beside it.
windows-test: windows
	scripts/windows-smoke.sh $(WIN_BUILD_DIR)/kestrelix.exe $(if $(wildcard $(BUILD_DIR)/kestrelix),$(BUILD_DIR)/kestrelix)

# The Windows build's unit tests under Wine.
windows-unit: windows
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS)
	scripts/windows-tests.sh $(WIN_BUILD_DIR)

bench: build
	./$(BUILD_DIR)/bench/ksx_bench

clean:
	rm -rf build build-san $(WIN_BUILD_DIR)
