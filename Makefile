# make          release build, leaves build/kestrix
# make test     debug build with AddressSanitizer and UBSan, runs every test
# make windows       cross build with mingw-w64, leaves build-win/kestrix.exe
# make windows-test  the Windows build's engine, scan and command-line tests, run under Wine
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: all setup release test clean windows windows-test install uninstall package

all: release

setup:
	@bash scripts/setup.sh

release: setup
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKESTRIX_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

test: setup
	@cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRIX_SANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)
	@cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 600

# make install PREFIX=/usr DESTDIR=/tmp/stage    (PREFIX defaults to /usr/local)
PREFIX ?= /usr/local
install: release
	@cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build build -j $(JOBS)
	@cmake --install build --prefix $(PREFIX)

uninstall:
	@test -f build/install_manifest.txt || { echo "nothing installed from build/" >&2; exit 1; }
	@xargs -d '\n' rm -f -- < build/install_manifest.txt

# make package    leaves build/package/kestrix_2026.12.8_<arch>.deb
package: release
	@cd build && cpack -G DEB >/dev/null && ls package/*.deb

clean:
	rm -rf build build-test build-tsan

# make fuzz     clang 19 build with libFuzzer, ASan and UBSan; runs each fuzzer FUZZ_SECONDS seconds
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: setup
	@CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKESTRIX_FUZZ=ON -DKESTRIX_SANITIZE=ON -DKESTRIX_TESTS=OFF -DKESTRIX_GUI=OFF >/dev/null
	@cmake --build build-fuzz --target fuzzers -j $(JOBS)
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# make tsan-test  ThreadSanitizer build of the program and the tests of runs with several
#                 threads: the parallel check run, discovery and its sort, and a run while its
#                 folder changes under it
.PHONY: tsan-test
tsan-test: setup
	@cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRIX_TSAN=ON -DKESTRIX_GUI=OFF >/dev/null
	@cmake --build build-tsan --target kestrix cli_tests scan_tests -j $(JOBS)
	@build-tsan/tests/scan/scan_tests --gtest_filter='Parallel*:CheckRun*:CheckWhileListing*:CollectFiles*:ItemOrder*'
	@build-tsan/tests/cli/cli_tests --gtest_filter='Churn*:Workers*'

windows:
	@bash scripts/build-win-deps.sh build-win-deps
	@cmake -S . -B build-win $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
	@cmake --build build-win --target kestrix -j $(JOBS)

windows-test: windows
	@bash scripts/windows-test.sh build-win
