# The two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Sanitizer and fuzz builds keep their own folders; they skip the window and the benchmarks.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
CHECK_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_BUILD_BENCH=OFF -DMORVANE_BUILD_GUI=OFF
.PHONY: deps configure build run screenshots test test-asan test-tsan fuzz bench format clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The window needs a display; without one (no DISPLAY or WAYLAND_DISPLAY on Linux) the same scan
# runs on the smart folders from the command line instead.
run: build
	@if [ "$$(uname -s)" = Darwin ] || [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/bin/morvane; \
	else \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running morvane-scan on the smart folders instead."; \
	  $(BUILD_DIR)/bin/morvane-scan; \
	fi

# Pictures of the real window under a virtual display, in $(BUILD_DIR)/screenshots/.
screenshots: build
	@BUILD_DIR=$(CURDIR)/$(BUILD_DIR) ./scripts/screenshots.sh

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_DIR) $(CHECK_FLAGS) -DMORVANE_SANITIZE=address,undefined >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(CHECK_FLAGS) -DMORVANE_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp $$TSAN_OPTIONS" \
	  ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -LE no-thread-sanitizer

fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) $(CHECK_FLAGS) -DBUILD_TESTING=OFF -DMORVANE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@./fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: deps
	@./bench/run.sh

# Lays out every C and C++ source in the repository's style, with the version that defines it.
format: deps
	@git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format-14 -i

clean:
	rm -rf $(BUILD_DIR)
