# The two commands of the README, each doing its own set-up on a fresh
# Debian 12 machine: `make run` opens the graphical reader on the sample
# issue (after building all three programs), `make test` runs the whole
# test suite. Each target installs only the packages of its own use:
# building, installing and packaging need the build packages alone, so a
# user without sudo who has them installs to a prefix of their own.
PRESET ?= release
BUILD := build/$(PRESET)

.PHONY: deps configure build run test asan fuzz bench web web-test clean

deps:
	scripts/install-deps build

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

# The three programs and the sample issue; then the graphical reader on it.
run: configure
	cmake --build --preset $(PRESET) --target kernel qvtext qvtool sample_issue
	scripts/run-sample $(BUILD)

# The test tools come first: the configure step looks for the peers
# (zip, unzip, bsdtar, 7z, Xvfb) that the tests are built to run.
test:
	scripts/install-deps test
	$(MAKE) build
	ctest --preset $(PRESET)

asan:
	$(MAKE) test PRESET=asan

fuzz: deps
	scripts/install-deps fuzz
	scripts/run-fuzz

bench: build
	scripts/install-deps bench
	scripts/run-bench $(BUILD)

# The two readers compiled to WebAssembly, in a page any static web server
# serves (build/web/site), and that page tested in headless Chromium. Apart
# from the desktop build: its own preset, tools and libraries.
web:
	scripts/install-deps build web
	scripts/build-web

web-test: web
	node --test tests/web/

# The Debian package (build/package/quenvora_VERSION_ARCH.deb), and
# installing into PREFIX (default /usr/local): both from the package
# preset, which builds the programs alone, without the tests and their seams.
.PHONY: packaged package install
PREFIX ?= /usr/local
packaged: deps
	cmake --preset package
	cmake --build --preset package

package: packaged
	scripts/make-package build/package

install: packaged
	cmake --install build/package --prefix $(PREFIX)

clean:
	rm -rf build
