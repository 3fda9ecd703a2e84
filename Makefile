# The two commands of a new user:
#   make demo   runs Tidewell under Wine on demonstration data and encodes the
#               built-in test chart with quarnel-encode
#   make test   builds everything and runs every test, native and under Wine,
#               natively once more under the sanitizers, and each fuzz target
#               for a short while
#   make fuzz   runs each fuzz target for FUZZ_SECONDS seconds (default 180)
#   make lib    builds only the Linux library and quarnel-encode with g++ and
#               CMake (no tests, no Wine, no cross compilers) in build/lib
# All install what is missing first (Debian packages, through apt-get).

SHELL := /bin/bash
.DEFAULT_GOAL := test

# Everything the build, the tests and the demo need.
APT_PACKAGES := cmake make g++ pkg-config python3 \
	googletest libgtest-dev libgmock-dev \
	g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
	wine wine64 libturbojpeg0-dev locales \
	clang libclang-rt-14-dev \
	g++-aarch64-linux-gnu qemu-user
# What `make lib` needs: a compiler and CMake.
LIB_PACKAGES := cmake make g++

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
NATIVE_DIR := build/native
WINDOWS_DIR := build/windows

# $(call install-missing,PACKAGES): installs those Debian PACKAGES that are not
# installed yet (apt-get update runs only when something is missing).
define install-missing
	@missing=""; \
	for package in $(1); do \
		dpkg-query -W -f='$${Status}' "$$package" 2>/dev/null | grep -q "install ok installed" \
			|| missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi
endef

.PHONY: demo test deps build build-native build-windows test-native test-windows clean lib

deps:
	$(call install-missing,$(APT_PACKAGES))

build-native: deps
	cmake --preset native
	cmake --build --preset native

# The Windows tests compare with programs of the native build: build it first.
build-windows: deps build-native
	cmake --preset windows
	cmake --build --preset windows

build: build-native build-windows

test-native: build-native
	ctest --preset native

test-windows: build-windows
	ctest --preset windows

test: build build-aarch64 lib build-sanitize build-tsan build-fuzz
	ctest --preset native
	ctest --preset windows
	ctest --preset aarch64
	ctest --preset sanitize
	ctest --preset tsan
	sh fuzz/run_fuzzers.sh $(FUZZ_DIR) $(CI_FUZZ_SECONDS)

demo: build
	@echo "=== Tidewell: removing the Brinmoor ZT480W PCL driver (under Wine) ==="
	/usr/bin/python3 removal/demo/tidewell_demo.py $(WINDOWS_DIR)/removal/Tidewell.exe \
		$(WINDOWS_DIR)/removal/tests/wine/fakes
	@echo
	@echo "=== Quarnel: encoding the built-in test chart ==="
	$(NATIVE_DIR)/tools/quarnel-encode/quarnel-encode --chart --dpi 300 --verbose \
		-o $(NATIVE_DIR)/test-chart.jpg
	@echo "Written: $(NATIVE_DIR)/test-chart.jpg"

clean:
	rm -rf build

# The library (shared and static) and the tool alone: no GoogleTest, Wine, MinGW or clang needed.
LIB_DIR := build/lib
lib:
	$(call install-missing,$(LIB_PACKAGES))
	cmake --preset lib
	cmake --build --preset lib
	@echo "Built $(LIB_DIR)/jpeg/libquarnel.so and $(LIB_DIR)/tools/quarnel-encode/quarnel-encode."
	@echo "Install them with:  cmake --install $(LIB_DIR) --prefix PREFIX   (e.g. ~/.local or /usr/local)"
	@echo "Outside /usr/local, a program built against them needs PKG_CONFIG_PATH=PREFIX/lib/pkgconfig"
	@echo "and a run path (-Wl,-rpath,PREFIX/lib) or LD_LIBRARY_PATH: see README.md."

# The library, the tool and the library's unit tests cross-built for 64-bit Arm
# Linux (aarch64 preset) and run under qemu-aarch64; their output is compared
# with the native build's, which is built first.
AARCH64_DIR := build/aarch64
.PHONY: build-aarch64 test-aarch64

build-aarch64: deps build-native
	cmake --preset aarch64
	cmake --build --preset aarch64

test-aarch64: build-aarch64
	ctest --preset aarch64

# The native tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (sanitize preset), Quarnel's concurrent-call tests with ThreadSanitizer (tsan
# preset), and the libFuzzer targets built with clang (fuzz preset; fuzz/).
FUZZ_DIR := build/fuzz
# Seconds each fuzz target runs in `make fuzz` and in `make test`.
FUZZ_SECONDS ?= 180
CI_FUZZ_SECONDS ?= 20

.PHONY: build-sanitize build-tsan build-fuzz test-sanitize test-tsan fuzz

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize

build-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan

build-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

test-sanitize: build-sanitize
	ctest --preset sanitize

test-tsan: build-tsan
	ctest --preset tsan

fuzz: build-fuzz
	sh fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# `make bench` times Quarnel against libjpeg-turbo (bench/, docs/performance.md), then
# quarnel-encode against cjpeg from file to file (bench/run_end_to_end.sh).
# Its images come from Debian packages: a report page rendered by Ghostscript,
# photographs from the ukui-wallpapers package; matplotlib draws the plot.
BENCH_PACKAGES := ghostscript ukui-wallpapers python3-matplotlib hyperfine libjpeg-turbo-progs time
BENCH_DIR := build/bench

.PHONY: bench bench-deps

bench-deps: deps
	$(call install-missing,$(BENCH_PACKAGES))

bench: bench-deps
	cmake -S bench -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_DIR) -j2 --target quarnel-bench quarnel-stage-bench quarnel-band-bench \
		quarnel-segments-bench
	sh bench/run_bench.sh $(BENCH_DIR) docs
	cmake --preset native
	cmake --build --preset native -j2 --target quarnel-encode
	sh bench/run_end_to_end.sh $(NATIVE_DIR)/tools/quarnel-encode/quarnel-encode \
		$(BENCH_DIR)/end-to-end docs
