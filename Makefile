# Top-level commands: `make test` builds everything and runs the test suite;
# `make demo` builds both programs and runs the demo.
BUILD ?= build
JOBS ?= 2

.PHONY: all build test demo sanitize bench compare fuzz fuzz-smoke clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVEX_SANITIZE=ON -DTAVEX_BENCH=OFF
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j$(JOBS)

# Only the two programs: the tests and benchmarks are not needed to run it.
demo:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target scalerep tavex3
	./examples/demo.sh $(BUILD)

# libFuzzer targets (clang), each run for FUZZ_TIME seconds.
FUZZ_TIME ?= 60
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVEX_FUZZ=ON -DTAVEX_TESTS=OFF -DTAVEX_BENCH=OFF
	cmake --build build-fuzz -j$(JOBS)
	./fuzz/run.sh build-fuzz $(FUZZ_TIME)

# A short, repeatable run of every fuzz target (CI).
fuzz-smoke:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVEX_FUZZ=ON -DTAVEX_TESTS=OFF -DTAVEX_BENCH=OFF
	cmake --build build-fuzz -j$(JOBS)
	FUZZ_SMOKE=1 ./fuzz/run.sh build-fuzz 0

bench: build
	for b in $(BUILD)/bench/bench_*; do $$b; done

# Whole-process comparisons with gfortran, C and LAPACK baselines
# (bench/compare.sh; RUNS=n sets the rounds).
compare:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVEX_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS) --target compare

clean:
	rm -rf $(BUILD) build-asan build-fuzz fuzz/out
