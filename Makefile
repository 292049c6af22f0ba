# Veilora's front door. `make run` and `make test` set up a fresh machine.
# PRESET names the Linux CMake preset (CMakePresets.json), BUILD its folder.
PRESET ?= release
BUILD ?= build
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure configure-win build build-win run test test-linux test-win test-asan bench fuzz install package format check-format tidy clean fresh-check

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -B $(BUILD) >/dev/null

configure-win: deps
	@cmake --preset windows -B $(WIN_BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# veilora.exe, cross-built with mingw-w64.
build-win: configure-win
	@cmake --build $(WIN_BUILD) -j$(JOBS)

run: build
	@scripts/run

# Both suites: the Linux one, then the Windows one under wine; both run even
# when the first fails.
test: build build-win
	@status=0; \
	$(MAKE) --no-print-directory test-linux || status=1; \
	$(MAKE) --no-print-directory test-win || status=1; \
	exit $$status

# One suite alone, built first.
test-linux: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-win: build-win
	@cd $(WIN_BUILD) && $(CURDIR)/tests/support/with-wine -- ctest --output-on-failure -j$(JOBS)

# The unit, backend and end-to-end tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-asan/.
test-asan: deps
	@scripts/test-asan $(JOBS)

bench: build build-win
	@bench/run $(BUILD) $(WIN_BUILD)

# libFuzzer targets under ASan and UBSan, FUZZ_SECONDS (60) each; not part of test.
fuzz: deps
	@scripts/fuzz

# Formats every C++ source in place (.clang-format).
format: deps
	@scripts/format

# Fails, showing the changes, when a C++ source is not formatted.
check-format: deps
	@scripts/format --check

# clang-tidy (.clang-tidy) over the Linux build's compile database.
tidy: build
	@scripts/tidy $(BUILD)

install: build
	@cmake --install $(BUILD)

# The .deb, and the portable zip of veilora.exe.
package: build build-win
	@cd $(BUILD) && cpack -G DEB
	@cmake --build $(WIN_BUILD) --target portable_zip

# The README tried on a fresh minimal Debian 12 in a folder (root, debootstrap,
# about 16 GB); not part of test.
fresh-check:
	@scripts/fresh-check

clean:
	@rm -rf $(BUILD) build-debug build-asan $(WIN_BUILD)
