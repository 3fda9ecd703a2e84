# The two commands of a new user:
#   make demo   runs Tidewell under Wine on demonstration data and encodes the
#               built-in test chart with quarnel-encode
#   make test   builds everything and runs every test, native and under Wine
# Both install what is missing first (Debian packages, through apt-get).

SHELL := /bin/bash
.DEFAULT_GOAL := test

# Everything the build, the tests and the demo need.
APT_PACKAGES := cmake make g++ pkg-config python3 \
	googletest libgtest-dev libgmock-dev \
	g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
	wine wine64 libturbojpeg0-dev

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
NATIVE_DIR := build/native
WINDOWS_DIR := build/windows

.PHONY: demo test deps build build-native build-windows test-native test-windows clean

deps:
	@missing=""; \
	for package in $(APT_PACKAGES); do \
		dpkg-query -W -f='$${Status}' "$$package" 2>/dev/null | grep -q "install ok installed" \
			|| missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -q && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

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

test: build
	ctest --preset native
	ctest --preset windows

demo: build
	@echo "=== Tidewell: removing the Brinmoor ZT480W PCL driver (under Wine) ==="
	/usr/bin/python3 removal/demo/tidewell_demo.py $(WINDOWS_DIR)/removal/Tidewell.exe \
		$(WINDOWS_DIR)/removal/tests/wine/fakes
	@echo
	@echo "=== Quarnel: encoding the built-in test chart ==="
	$(NATIVE_DIR)/tools/quarnel-encode/quarnel-encode --stats -o $(NATIVE_DIR)/test-chart.jpg
	@echo "Written: $(NATIVE_DIR)/test-chart.jpg"

clean:
	rm -rf build
