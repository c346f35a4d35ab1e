# Top-level commands: `make test` builds everything and runs the test suite;
# `make demo` builds both programs and runs the demo. Each target first has
# .ci/deps install the Debian packages it needs and the machine lacks
# (DEPS=: leaves the machine as it is).
BUILD ?= build
JOBS ?= 2
DEPS ?= .ci/deps
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The whole suite, and every part it needs (a missing package stops the
# configure instead of leaving its part out).
EVERYTHING = -DTAVEX_CAIRO=ON -DTAVEX_TESTS=ON -DTAVEX_BENCH=ON -DTAVEX_READSTAT=ON -DTAVEX_PYTHON=ON
# A test whose checking tool is missing fails instead of being skipped.
RUN_TESTS = TAVEX_REQUIRE_TOOLS=1 ctest --output-on-failure --no-tests=error -j$(JOBS)

.PHONY: all build test demo sanitize bench compare fuzz fuzz-smoke clean

all: build

# The plain build: the two programs, and each other part whose packages are
# installed.
build:
	$(DEPS) build
	$(CONFIGURE) -DTAVEX_CAIRO=AUTO -DTAVEX_TESTS=AUTO -DTAVEX_BENCH=AUTO
	cmake --build $(BUILD) -j$(JOBS)

test:
	$(DEPS) test
	$(CONFIGURE) $(EVERYTHING)
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && $(RUN_TESTS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(DEPS) sanitize
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVEX_SANITIZE=ON -DTAVEX_CAIRO=ON -DTAVEX_TESTS=ON -DTAVEX_BENCH=OFF -DTAVEX_READSTAT=ON -DTAVEX_PYTHON=OFF
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(RUN_TESTS)

# Only the two programs: the tests and benchmarks are not needed to run it.
demo:
	$(DEPS) demo
	$(CONFIGURE) -DTAVEX_CAIRO=ON -DTAVEX_TESTS=OFF -DTAVEX_BENCH=OFF -DTAVEX_READSTAT=ON -DTAVEX_PYTHON=OFF
	cmake --build $(BUILD) -j$(JOBS) --target scalerep tavex3 make_anes_sav
	./examples/demo.sh $(BUILD)

# libFuzzer targets (clang), each run for FUZZ_TIME seconds.
FUZZ_TIME ?= 60
FUZZ_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVEX_FUZZ=ON -DTAVEX_CAIRO=ON -DTAVEX_TESTS=OFF -DTAVEX_BENCH=OFF -DTAVEX_READSTAT=ON -DTAVEX_PYTHON=OFF
fuzz:
	$(DEPS) fuzz
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j$(JOBS)
	./fuzz/run.sh build-fuzz $(FUZZ_TIME)

# A short, repeatable run of every fuzz target (CI).
fuzz-smoke:
	$(DEPS) fuzz-smoke
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j$(JOBS)
	FUZZ_SMOKE=1 ./fuzz/run.sh build-fuzz 0

bench:
	$(DEPS) bench
	$(CONFIGURE) -DTAVEX_CAIRO=ON -DTAVEX_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS)
	for b in $(BUILD)/bench/bench_*; do $$b; done

# Whole-process comparisons with gfortran, C and LAPACK baselines
# (bench/compare.sh; RUNS=n sets the rounds).
compare:
	$(DEPS) compare
	$(CONFIGURE) -DTAVEX_CAIRO=ON -DTAVEX_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS) --target compare

clean:
	rm -rf $(BUILD) build-asan build-fuzz fuzz/out
