# SPDX-License-Identifier: MIT
# The front door. `make run` starts the program in a window; `make test`
# builds everything and runs every test. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
SOAK_FRAMES ?= 1000000

BASE_PKGS = g++ make cmake pkg-config libsdl2-dev libpng-dev libgtest-dev zlib1g-dev console-setup-linux libgif-dev \
  libwebp-dev libavcodec-dev libavformat-dev libswscale-dev libwebsockets-dev libssl-dev
# The window tests run the real program under a private X server, and
# read its screen with the X library; the licence check's test makes a
# git checkout.
TEST_PKGS = xvfb xdotool openbox x11-utils libx11-dev git
BENCH_PKGS = libbenchmark-dev libsdl2-gfx-dev gifsicle ffmpeg
FUZZ_PKGS = clang libclang-rt-14-dev
FORMAT_PKGS = clang-format
# Only the package checks in `make test` need these.
# The package's relay runs on Debian's ws.
CHECK_PKGS = desktop-file-utils appstream lintian dpkg-dev file man-db python3-debian nodejs node-ws
PREFIX ?= /usr/local
# The browser tests run on Debian's own node, with playwright-core from npm;
# ffmpeg decodes the videos the page exports.
WEB_PKGS = emscripten chromium nodejs npm ffmpeg
WEB_OUT = build/web
WEB_PORT ?= 8013
# emcc runs its JavaScript tools with the system's node modules.
EMCC_ENV = NODE_PATH=/usr/share/nodejs

ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DM13_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps check-deps build run test install deb bench fuzz soak clean web web-tools web-muxers serve relay relay-deps web-test format check-format bench-build pictures lighthouse

all: build

deps:
	@tools/install-deps.sh $(BASE_PKGS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the program itself: the tests and tools wait for `make test`.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target m13paint
	./$(BUILD)/m13paint $(ARGS)

# Everything `make test` needs, in one install.
check-deps:
	@tools/install-deps.sh $(BASE_PKGS) $(CHECK_PKGS) $(TEST_PKGS) $(if $(filter 1,$(SANITIZE)),,$(WEB_PKGS))

# The browser tests need no sanitizer build: they run the web build
# against the plain native one. Nor does the package test, which builds
# Release trees of its own: the plain `make test` runs it.
ifeq ($(SANITIZE),1)
test: check-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE package
else
test: check-deps build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory web-test
endif

# The browser build: $(WEB_OUT)/ holds index.html, its script and its
# .wasm, a static folder any web server can host. The font table's
# generator runs on this machine, so it comes from the native build.
# web_build(cmake folder, output folder, assertions ON/OFF)
define web_build
	$(EMCC_ENV) emcmake cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release -DM13_TESTS=OFF \
	  -DM13_HOST_FONTGEN=$(abspath $(BUILD))/assets/m13-fontgen -DM13_WEB_OUT=$(abspath $(2)) \
	  -DM13_HOST_DRAW=$(abspath $(BUILD))/tools/m13paint-draw -DM13_HOST_ICON=$(abspath $(BUILD))/packaging/m13-icon \
	  -DM13_WEB_ASSERTIONS=$(3) >/dev/null
	$(EMCC_ENV) cmake --build $(1) -j $(JOBS)
endef

web-tools: deps $(BUILD)/CMakeCache.txt
	@tools/install-deps.sh $(WEB_PKGS)
	cmake --build $(BUILD) --target m13-fontgen m13paint-draw m13-icon -j $(JOBS)

# The muxers the page's video export ships (npm, pinned by its lock file).
MUXERS = src/frontends/web/muxers
web-muxers:
	@tools/install-deps.sh nodejs npm
	@$(call npm_ci,$(MUXERS))

web: web-tools web-muxers
	$(call web_build,build-emscripten,$(WEB_OUT),OFF)

# npm ci in the folder $(1) (its packages pinned by its lock file), again
# only when the lock file has changed since.
npm_ci = cd $(1) && (cmp -s package-lock.json node_modules/.m13-lock || \
  (npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.m13-lock))

# The relay of live drawings is node with ws from npm.
relay-deps:
	@tools/install-deps.sh nodejs npm
	@$(call npm_ci,tools/relay)

# The page, and the relay its live drawings go through, on one port.
serve: web relay-deps
	node tools/serve-web.mjs --relay $(WEB_OUT) $(WEB_PORT)

# The relay alone, as on a server: RELAY_ARGS=--port N --host ADDRESS.
RELAY_ARGS ?=
relay: relay-deps
	node tools/relay/relay.mjs $(RELAY_ARGS)

# Headless chromium through playwright-core (npm, pinned by its lock file,
# installed again when the lock file changes),
# on the page served from 127.0.0.1, checked against the native program.
# The page under test is built with the runtime's checks, which catch a
# wait that resumes twice.
# The tests compare the page with the native program: that is built too.
# Each file serves the page on a free port of its own and starts its own
# browser, so the files run side by side, WEB_TEST_JOBS at once: they
# mostly wait on the page, so twice the build's jobs keeps the cores busy.
WEB_TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
web-test: web-tools web-muxers relay-deps
	cmake --build $(BUILD) --target m13paint -j $(JOBS)
	$(call web_build,build-emscripten-check,build/web-check,ON)
	@$(call npm_ci,tests/web)
	M13_WEB_DIR=$(abspath build/web-check) M13_BINARY=$(abspath $(BUILD))/m13paint \
	  node --test --test-concurrency=$(WEB_TEST_JOBS) tests/web/

# The README's pictures made anew by the program, the native one headless and
# the page in headless chromium (tools/make-pictures.sh).
pictures: web
	cmake --build $(BUILD) --target m13paint -j $(JOBS)
	@$(call npm_ci,tests/web)
	tools/make-pictures.sh $(BUILD)/m13paint $(WEB_OUT)

# Programs, manual pages, desktop entry, icons, AppStream data and documents
# under PREFIX (default /usr/local), all below DESTDIR when it is given.
# Only what is installed is built (the target m13-installed), no test.
# The folders the install makes (for the package too) are 0755 whatever
# the installer's umask: the install names their modes, but each is made
# through that umask, and 077 left them unreadable to everyone else.
INSTALL_UMASK = umask 022
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target m13-installed
	$(INSTALL_UMASK) && DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in $(DEB_BUILD)/packages; its dependencies come from
# dpkg-shlibdeps. Its programs are built apart, with Debian's usual flags
# and all of its hardening (fortified functions, read-only relocations
# bound at start-up); the developer build keeps its own flags. Release's
# -O3 comes after their -O2, so the package is as fast as the build.
DEB_BUILD ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	@tools/install-deps.sh dpkg-dev file
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DM13_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS) --target m13-installed
	cd $(DEB_BUILD) && $(INSTALL_UMASK) && cpack -G DEB -B packages

# The benchmarks, in a Release build of their own. Only the benchmark
# programs write to standard output, one report each, so that
# ARGS=--benchmark_format=json gives one JSON document per program.
BENCHMARKS ?= bench_shapes bench_app bench_window bench_session bench_gif bench_picture
bench: bench-build
	@for b in $(BENCHMARKS); do ./build-bench/bench/$$b $(ARGS) || exit 1; done

# The page's Lighthouse figures (bench/lighthouse_figures.mjs), with
# Lighthouse's own npm package pinned by its lock file; it fails when the
# page misses what it is held to.
lighthouse: web
	@$(call npm_ci,bench/lighthouse)
	node bench/lighthouse_figures.mjs $(WEB_OUT)

# The benchmarks built, not run: CI keeps them compiling.
bench-build:
	@tools/install-deps.sh $(BASE_PKGS) $(BENCH_PKGS) >&2
	@cmake -S . -B build-bench -DM13_BENCH=ON -DM13_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >&2
	@cmake --build build-bench -j $(JOBS) --target $(BENCHMARKS) >&2

# Fuzz targets: clang's libFuzzer with ASan and UBSan, in a build of their
# own; each runs FUZZ_SECONDS from its seeds in fuzz/seeds/.
fuzz:
	@tools/install-deps.sh $(BASE_PKGS) $(FUZZ_PKGS)
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DM13_FUZZ=ON -DM13_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz-targets
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The long soak: SOAK_FRAMES frames of random input, and the peak memory of
# that run compared with one a tenth as long.
soak: build
	soak/run.sh $(BUILD)/soak/m13paint-soak $(SOAK_FRAMES)

# The house style (.clang-format): `format` applies it, `check-format` fails
# on any file that differs, or on a source file that does not name its
# licence.
format:
	@tools/install-deps.sh $(FORMAT_PKGS)
	tools/format.sh

check-format:
	@tools/install-deps.sh $(FORMAT_PKGS)
	tools/format.sh --check
	tools/check-licence.sh

clean:
	rm -rf build build-*
