# Kestrelix: `make run` to start it, `make test` to check it.
# SAN=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/.

BUILD_DIR := build$(if $(SAN),-san)
# ccache keeps compiled objects under ~/.cache/ccache; paths below the clone
# are hashed relative to it, and the working directory not at all, so a
# fresh clone in another folder hits too. make deps installs it: named
# here without looking, as make reads this line before deps has run.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CCACHE_LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
CMAKE_FLAGS := $(if $(SAN),-DKSX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug,) $(CCACHE_LAUNCHER)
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
	libssl-dev libcrypt-dev libexpat1-dev libgtest-dev libgmock-dev libbenchmark-dev \
	chromium fonts-wqy-microhei curl iproute2 openssl openjdk-17-jdk-headless \
	$(WINDOWS_PACKAGES)
WIN_BUILD_DIR := build-win

.PHONY: all build deps run test bench clean e2e-deps windows windows-all windows-deps windows-test windows-unit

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
# dependencies are built once per machine into ~/.cache/kestrelix and
# copied into build-win/deps (see scripts/windows-deps.sh).
windows-deps: deps
	scripts/windows-deps.sh $(WIN_BUILD_DIR)/deps

WIN_CONFIGURE := cmake -S . -B $(WIN_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CCACHE_LAUNCHER) \
	-DKSX_WIN_DEPS=$(abspath $(WIN_BUILD_DIR)/deps) -DCMAKE_BUILD_TYPE=Release

windows: windows-deps
	$(WIN_CONFIGURE)
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS) --target kestrelix

# The .exe and the Windows unit-test programs.
windows-all: windows-deps
	$(WIN_CONFIGURE)
	cmake --build $(WIN_BUILD_DIR) -j $(JOBS)

# A development run keeps its data in run/ (the program uses its working
# directory when started from a build tree).
run: build
	mkdir -p run && cd run && ../$(BUILD_DIR)/kestrelix $(ARGS)

# The browser tests' own packages, from the committed lock file.
e2e-deps:
	@if [ -f tests/e2e/package-lock.json ] && ! [ tests/e2e/node_modules/.package-lock.json -nt tests/e2e/package-lock.json ]; then \
	  cd tests/e2e && npm ci --no-audit --no-fund; fi

# Every test, in stages whose times are printed at the end: the Linux
# build's tests through ctest (the browser tests, label e2e, on their own),
# then the Windows build's unit tests and smoke run under Wine. Each stage
# needs what make deps installs and fails without it; nothing is skipped.
# A sanitizer build has no Windows counterpart. TESTS=REGEX runs only the
# matching tests (ctest -R), for a quick partial run.
STAGE_LOG := $(BUILD_DIR)/stage-times.tsv
STAGE := scripts/stage.sh $(STAGE_LOG)
SUBMAKE := $(MAKE) --no-print-directory
CTEST_SELECT := $(if $(TESTS),-R '$(TESTS)' --no-tests=ignore,--no-tests=error)
ifeq ($(CI),true)
ifneq ($(TESTS),)
$(error TESTS selects a partial run by hand; CI runs every test)
endif
endif

test:
	@rm -f $(STAGE_LOG)
	@$(STAGE) deps $(SUBMAKE) deps e2e-deps
	@$(STAGE) "Linux build" $(SUBMAKE) build
	@$(STAGE) "Linux tests" ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE e2e $(CTEST_SELECT)
	@$(STAGE) "browser tests" ctest --test-dir $(BUILD_DIR) --output-on-failure -L e2e $(CTEST_SELECT)
ifeq ($(SAN),)
	@$(STAGE) "Windows deps" $(SUBMAKE) windows-deps
	@$(STAGE) "Windows build" $(SUBMAKE) windows-all
	@$(STAGE) "Wine unit tests" scripts/windows-tests.sh $(WIN_BUILD_DIR) $(CTEST_SELECT)
	@$(STAGE) "Wine smoke run" scripts/windows-smoke.sh $(WIN_BUILD_DIR)/kestrelix.exe $(BUILD_DIR)/kestrelix
endif
	@$(STAGE) --report

# The Windows build's smoke run under Wine; it also times the Linux
# build's start beside it.
windows-test: windows
	scripts/windows-smoke.sh $(WIN_BUILD_DIR)/kestrelix.exe $(if $(wildcard $(BUILD_DIR)/kestrelix),$(BUILD_DIR)/kestrelix)

# The Windows build's unit tests under Wine.
windows-unit: windows-all
	scripts/windows-tests.sh $(WIN_BUILD_DIR)

bench: build
	./$(BUILD_DIR)/bench/ksx_bench

clean:
	rm -rf build build-san $(WIN_BUILD_DIR)
