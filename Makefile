# The two commands: `make run` builds and starts the program, `make test` builds and runs
# every test. Both install whatever Debian packages are missing first.
.PHONY: run test build configure deps sanitizer-test clean

BUILD := build
JOBS ?= 2

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset dev >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program itself, so the window comes up without building the tests first.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vorlane-shichen
	@bash scripts/run.sh

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@bash scripts/sanitizer-tests.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-fuzz-cov
