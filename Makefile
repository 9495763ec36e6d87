# The front door. `make run` starts the program in a window; `make test`
# builds everything and runs every test. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
SOAK_FRAMES ?= 1000000

BASE_PKGS = g++ make cmake pkg-config libsdl2-dev libpng-dev libgtest-dev zlib1g-dev console-setup-linux libgif-dev
# The window tests run the real program under a private X server.
TEST_PKGS = xvfb xdotool openbox x11-utils
BENCH_PKGS = libbenchmark-dev libsdl2-gfx-dev
FUZZ_PKGS = clang libclang-rt-14-dev
# Only the package checks in `make test` need these.
CHECK_PKGS = desktop-file-utils appstream lintian dpkg-dev file man-db
PREFIX ?= /usr/local

ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DM13_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps check-deps build run test install deb bench fuzz soak clean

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

check-deps:
	@tools/install-deps.sh $(BASE_PKGS) $(CHECK_PKGS) $(TEST_PKGS)

test: check-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Programs, manual pages, desktop entry, icons, AppStream data and documents
# under PREFIX (default /usr/local), all below DESTDIR when it is given.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, in $(BUILD)/packages; its dependencies come from
# dpkg-shlibdeps.
deb: build
	@tools/install-deps.sh dpkg-dev file
	cd $(BUILD) && cpack -G DEB -B packages

# The benchmarks, in a Release build of their own. Only the benchmark
# programs write to standard output, one report each, so that
# ARGS=--benchmark_format=json gives one JSON document per program.
BENCHMARKS ?= bench_shapes bench_app bench_window bench_session bench_gif
bench:
	@tools/install-deps.sh $(BASE_PKGS) $(BENCH_PKGS) >&2
	@cmake -S . -B build-bench -DM13_BENCH=ON -DM13_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >&2
	@cmake --build build-bench -j $(JOBS) --target $(BENCHMARKS) >&2
	@for b in $(BENCHMARKS); do ./build-bench/bench/$$b $(ARGS) || exit 1; done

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

clean:
	rm -rf build build-*
