# Entry points over CMake. `make demo` checks the built-in virtual register with the command-line
# tool; `make test` builds everything (Linux, Windows i686 and x86_64) and runs every test;
# `make dist` builds the release files in dist/ (the Windows zip and the Debian package).
JOBS ?= 2
LINUX_BUILD ?= build/linux
DEMO_BUILD ?= build/demo
SAN_BUILD ?= build/sanitize
SAN_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
BENCH_BUILD ?= build/bench
TSAN_BUILD ?= build/tsan
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
FUZZ_SECONDS ?= 600
CHECKS ?= 1000

.PHONY: demo bench test dist deps linux-tests sanitizer-tests sanitize-build thread-tests \
	windows-build windows-tests dialog-tests fuzz soak clean

demo:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j$(JOBS) --target velbo7t-check
	$(DEMO_BUILD)/cli/velbo7t-check --demo

# The scan's wall time against one check on a silent line (bench/README.md).
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF -DVELBO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target scan_bench
	$(BENCH_BUILD)/bench/scan_bench

# dist comes before the Linux tests, which install and run what it made (tests/dist).
test: deps windows-build dist linux-tests sanitizer-tests thread-tests windows-tests dialog-tests

dist: deps
	tools/make-dist.sh

deps:
	tools/install-deps.sh

linux-tests:
	cmake -S . -B $(LINUX_BUILD) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(LINUX_BUILD) -j$(JOBS)
	ctest --test-dir $(LINUX_BUILD) --output-on-failure -j$(JOBS)

# The Linux tests again, built by clang with AddressSanitizer and UBSan (the resource read-back
# tests only read files and need no second run), and the libFuzzer targets, each for a short while
# from its seed corpus (tests/fuzz).
sanitizer-tests: sanitize-build
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j$(JOBS) -E '^(res|dist)\.'

sanitize-build:
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELBO_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" -DCMAKE_C_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)"
	cmake --build $(SAN_BUILD) -j$(JOBS)

# The fuzz targets for longer: make fuzz FUZZ_SECONDS=3600 (each target in turn).
fuzz: sanitize-build
	tools/fuzz.sh $(SAN_BUILD)/tests/fuzz/fuzz_reply tests/fuzz/corpus/reply $(FUZZ_SECONDS) \
	  $(SAN_BUILD)/tests/fuzz/work
	tools/fuzz.sh $(SAN_BUILD)/tests/fuzz/fuzz_args tests/fuzz/corpus/args $(FUZZ_SECONDS) \
	  $(SAN_BUILD)/tests/fuzz/work

# 1,000 checks in one process against a healthy and a faulty register in turn; descriptors,
# threads and memory must stay flat (not part of make test).
soak:
	cmake -S . -B $(LINUX_BUILD) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(LINUX_BUILD) -j$(JOBS) --target velbo7t-soak
	$(LINUX_BUILD)/tests/soak/velbo7t-soak $(CHECKS)

# The tests that run checks on many threads at once (the scan, in this process and as the
# program, and the per-thread last error), built by clang with ThreadSanitizer: a data race
# fails them.
thread-tests:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)"
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target scan_tests cli_tests serial_tests velbo7t-check
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS) \
	  -R '^(ScanThreads|LastError|Scan)\.|^Scan/'

windows-build:
	tools/build-windows.sh all

windows-tests:
	tools/wine-tests.sh
	tests/cli/wine-cli-tests.sh

dialog-tests:
	tools/dialog-e2e.sh

clean:
	rm -rf build dist
