# Set-up and everyday commands. `make run` starts the reader on the sample
# collection; `make test` builds and runs every test; `make bench` the benchmarks;
# `make fuzz` runs the fuzz targets; `make package` builds the Debian package.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps node-deps configure build test bench run clean fuzz package

# Installs the Debian packages of packages.txt that are missing.
deps:
	@missing=$$(for p in $$(cat packages.txt); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing:" $$missing; \
	    SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

# The second reader of the Jet files that the tests write: the npm package
# mdb-reader at the version of tests/jetwriter/package-lock.json, installed into
# the build folder. Debian's Node and npm are installed only where no node or
# npm is on the PATH.
NODE_DIR = $(BUILD)/node
node-deps:
	@if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then \
	    echo "installing: nodejs npm"; \
	    SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq nodejs npm; \
	fi
	@mkdir -p $(NODE_DIR)
	@if ! cmp -s tests/jetwriter/package-lock.json $(NODE_DIR)/package-lock.json \
	    || [ ! -f $(NODE_DIR)/node_modules/mdb-reader/package.json ]; then \
	    cp tests/jetwriter/package.json tests/jetwriter/package-lock.json $(NODE_DIR)/ \
	    && npm ci --prefix $(NODE_DIR) --no-audit --no-fund --loglevel=error </dev/null; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build node-deps
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/engine_bench && QT_QPA_PLATFORM=offscreen $(BUILD)/bench/program_bench \
	    && QT_QPA_PLATFORM=offscreen $(BUILD)/bench/report_bench

# Builds the fuzz targets with clang's libFuzzer and sanitizers in their own
# build folder and runs each for FUZZ_SECONDS (see fuzz/run).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIRMOVAN_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package (CPack), written into $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

run: build
	cd $(BUILD)/sample && ../Tirmovan

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
