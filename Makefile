# make          release build, leaves build/kestrix
# make test     debug build with AddressSanitizer and UBSan, runs every test
JOBS ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: all setup release test clean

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

clean:
	rm -rf build build-test
