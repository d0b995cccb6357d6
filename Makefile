# Entry points over CMake's presets (CMakePresets.json: linux, release, sanitize, tsan, win-i686,
# win-x86_64; each tree where its preset says, tools/preset-dir.sh). `make demo` checks the built-in virtual register with the command-line tool;
# `make test` installs what is missing, builds every tree and runs each tree's CTest suite once;
# `make dist` builds the release files in dist/ (the Windows zip and the Debian package).
JOBS ?= 2
DEMO_BUILD ?= build/demo
BENCH_BUILD ?= build/bench
WINDOWS_PRESETS = win-x86_64 win-i686
FUZZ_SECONDS ?= 600
CHECKS ?= 1000
SAN_BUILD = $(shell tools/preset-dir.sh sanitize)
LINUX_BUILD = $(shell tools/preset-dir.sh linux)

.PHONY: demo bench test format format-check dist deps linux-build linux-tests guest-tests sanitizer-tests sanitize-build \
        thread-tests windows-build windows-tree-tests windows-tests dialog-tests fuzz soak clean

demo:
	tools/install-deps.sh --demo
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF
	cmake --build $(DEMO_BUILD) -j$(JOBS) --target velbo7t-check
	$(DEMO_BUILD)/cli/velbo7t-check --demo

# The scan's wall time against one check on a silent line (bench/README.md).
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELBO_TESTS=OFF -DVELBO_BENCH=ON
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target scan_bench
	$(BENCH_BUILD)/bench/scan_bench

# The Windows builds first: the Linux tests read their compiled resources; and dist, whose files
# the Linux tests install and run (tests/dist). A test whose input is missing fails, so each
# target also names the targets that make its inputs.
test: deps format-check windows-build dist linux-tests sanitizer-tests thread-tests windows-tree-tests

# One style for every C and C++ file (.clang-format): `make format` applies it, `make format-check`
# fails on any file that differs from it.
SOURCES = git ls-files '*.cpp' '*.h' '*.c'

format:
	$(SOURCES) | xargs clang-format -i

format-check:
	$(SOURCES) | xargs clang-format --dry-run --Werror

# The release files from the trees the tests use: the win-i686 tree's programs and the release
# tree's (tools/make-dist.sh says why a tree of its own).
dist: deps windows-build
	tools/make-dist.sh

deps:
	tools/install-deps.sh

linux-build:
	cmake --preset linux
	cmake --build --preset linux -j$(JOBS)

# Its resource and release tests read the Windows trees and dist/.
linux-tests: linux-build windows-build dist
	ctest --preset linux -j$(JOBS)

# The Linux tree's tests on the kernel's own serial drivers, in one QEMU guest (tests/guest); part
# of linux-tests.
guest-tests: linux-build
	ctest --preset linux -R '^guest\.'

# The Linux tests again, built by clang with AddressSanitizer and UBSan (the resource read-back
# and release tests only read files and run programs of other builds: no second run; nor the two
# that leave a process no descriptor at all, as UBSan's own check of a virtual call opens a pipe
# and, finding none, takes every such call for a fault), and the libFuzzer targets, each for a
# short while from its seed corpus (tests/fuzz).
sanitizer-tests: sanitize-build
	ctest --preset sanitize -j$(JOBS)

sanitize-build:
	cmake --preset sanitize
	cmake --build --preset sanitize -j$(JOBS)

# The fuzz targets for longer: make fuzz FUZZ_SECONDS=3600 (each target in turn).
fuzz: sanitize-build
	tools/fuzz.sh $(SAN_BUILD)/tests/fuzz/fuzz_reply tests/fuzz/corpus/reply $(FUZZ_SECONDS) \
	  $(SAN_BUILD)/tests/fuzz/work
	tools/fuzz.sh $(SAN_BUILD)/tests/fuzz/fuzz_args tests/fuzz/corpus/args $(FUZZ_SECONDS) \
	  $(SAN_BUILD)/tests/fuzz/work
	tools/fuzz.sh $(SAN_BUILD)/tests/fuzz/fuzz_telnet tests/fuzz/corpus/telnet $(FUZZ_SECONDS) \
	  $(SAN_BUILD)/tests/fuzz/work

# 1,000 checks in one process against a healthy and a faulty register in turn; descriptors,
# threads and memory must stay flat (not part of make test).
soak:
	cmake --preset linux
	cmake --build --preset linux -j$(JOBS) --target velbo7t-soak
	$(LINUX_BUILD)/tests/soak/velbo7t-soak $(CHECKS)

# The tests that run checks on many threads at once (the scan, in this process and as the
# program, and the per-thread last error), built by clang with ThreadSanitizer: a data race
# fails them.
thread-tests:
	cmake --preset tsan
	cmake --build --preset tsan -j$(JOBS)
	ctest --preset tsan -j$(JOBS)

# Both Windows builds, after the Linux tree's velbo7t-sim their tests talk to.
windows-build:
	tools/build-windows.sh all

# Each Windows tree's whole CTest suite under Wine (its tests, velbo7t-check.exe, the dialog end to
# end), with the Linux build's velbo7t-sim as the register.
windows-tree-tests: linux-build windows-build
	for p in $(WINDOWS_PRESETS); do ctest --preset $$p || exit 1; done

windows-tests: linux-build windows-build
	for p in $(WINDOWS_PRESETS); do ctest --preset $$p -E '^dialog\.' || exit 1; done

dialog-tests: linux-build windows-build
	for p in $(WINDOWS_PRESETS); do ctest --preset $$p -R '^dialog\.' || exit 1; done

clean:
	rm -rf build dist
