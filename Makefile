# make demo  - the updater window against a virtual controller (off screen when there is no display)
# make test  - builds everything and runs every test, each fuzz target for a few seconds, and the
#              format check
# make fast-test - the tests of the normal build without the slow ones (label slow: the
#              real-time demo runs, the installed library, the packages, the kernel test); the
#              fuzz smoke runs in its own build (make fuzz-smoke)
# make format / make format-check - clang-format the sources / fail on unformatted ones
# make kernel-test - the update through a real Linux kernel under qemu (scripts/kernel-test; also
#              a ctest labelled kernel that make test runs)
# make fuzz  - the fuzz targets, each for FUZZ_SECONDS (default 300) from its seed corpus
# make package - the Debian packages ostrel, libostrelhid1 and libostrelhid-dev, built by
#              debhelper from debian/ into build/deb/ (scripts/build-debs.sh)
# make asan / make tsan - the test suite under AddressSanitizer+UBSan / ThreadSanitizer, the
#              demo runs included, but not the tests that build packages, install the library
#              or boot a kernel (their programs are built apart from the sanitized ones)
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_CC ?= clang-14
FUZZ_CXX ?= clang++-14

.PHONY: deps configure build test unit-test fuzz-build fuzz-smoke fuzz demo asan tsan clean format \
	format-check fast-test package kernel-test

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: unit-test fuzz-smoke format-check

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

fast-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow

# The fuzz build: its own folder, clang with libFuzzer; the normal build stays on g++.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DOSTREL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target ostrel_fuzzers

fuzz-smoke: fuzz-build
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz --timeout 120

fuzz: fuzz-build
	cd $(FUZZ_BUILD) && OSTREL_FUZZ_SECONDS=$(FUZZ_SECONDS) \
		ctest --output-on-failure -j $(JOBS) -L fuzz --timeout $$(( $(FUZZ_SECONDS) + 120 ))

kernel-test: build
	scripts/kernel-test/kernel-test.sh $(BUILD)

demo: build
	scripts/run-demo.sh $(BUILD)

package: deps
	scripts/build-debs.sh $(BUILD)/deb $(JOBS)

SANITIZED_TESTS = ctest --output-on-failure -j $(JOBS) -LE kernel \
	-E '^(debian_package|hid_list_against_installed_library)$$'

asan:
	$(MAKE) build BUILD=build-asan CMAKE_FLAGS="-DOSTREL_SANITIZE=address -DOSTREL_BUILD_BENCH=OFF"
	cd build-asan && $(SANITIZED_TESTS)

tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DOSTREL_SANITIZE=thread -DOSTREL_BUILD_BENCH=OFF"
	cd build-tsan && $(SANITIZED_TESTS)

format:
	git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

format-check:
	scripts/check-format.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz
