# Set-up and everyday commands. `make run` starts the reader on the sample
# collection; `make test` builds and runs every test; `make bench` the benchmarks.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test bench run clean

# Installs the Debian packages of packages.txt that are missing.
deps:
	@missing=$$(for p in $$(cat packages.txt); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "installing:" $$missing; \
	    SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/engine_bench && QT_QPA_PLATFORM=offscreen $(BUILD)/bench/program_bench \
	    && QT_QPA_PLATFORM=offscreen $(BUILD)/bench/report_bench

run: build
	cd $(BUILD)/sample && ../Tirmovan

clean:
	rm -rf $(BUILD)
