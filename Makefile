# The front door. `make run` starts the program in a window; `make test`
# builds everything and runs every test. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=

BASE_PKGS = g++ make cmake pkg-config libsdl2-dev libpng-dev libgtest-dev
BENCH_PKGS = libbenchmark-dev libsdl2-gfx-dev
FUZZ_PKGS = clang libclang-rt-14-dev

ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DM13_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all deps build run test bench fuzz soak clean

all: build

deps:
	@tools/install-deps.sh $(BASE_PKGS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/m13paint $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-*
