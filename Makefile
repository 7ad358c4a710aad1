# The two commands: `make run` builds and starts the program, `make test` builds and runs
# every test, the Linux suite and then the Windows suite under Wine. Both install whatever Debian
# packages are missing first. `make windows` cross-builds the Windows program and its two
# packages (the portable zip and the installer) into build-windows/, and nothing else.
.PHONY: run test build configure deps windows clean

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

windows:
	@bash scripts/install-windows-deps.sh
	@cmake --preset windows >/dev/null
	@cmake --build build-windows -j $(JOBS) --target windows_packages
	@ls build-windows/vorlane-shichen-*-win32.zip build-windows/vorlane-shichen-*-win32-setup.exe

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@bash scripts/sanitizer-tests.sh
	@JOBS=$(JOBS) bash scripts/windows-tests.sh

# Removes the build folders but keeps what the program keeps of yours beside itself: the
# settings and the alarm sound that `make run` leaves in build/bin/ (and a Windows build run
# under Wine in build-windows/bin/) are put back where they were.
KEPT := Vorlane时辰提醒.ini 报警.wav
clean:
	@set -e; keep=$$(mktemp -d); \
	for dir in build/bin build-windows/bin; do \
	  for name in $(KEPT); do \
	    if [ -e "$$dir/$$name" ] || [ -L "$$dir/$$name" ]; then \
	      mkdir -p "$$keep/$$dir" && mv "$$dir/$$name" "$$keep/$$dir/"; fi; \
	  done; \
	done; \
	rm -rf build build-asan build-tsan build-windows build-windows64 build-fuzz build-fuzz-cov; \
	for dir in build/bin build-windows/bin; do \
	  if [ -d "$$keep/$$dir" ]; then \
	    mkdir -p "$$dir" && mv "$$keep/$$dir"/* "$$dir/" && echo "make clean: kept your settings in $$dir/"; fi; \
	done; \
	rm -rf "$$keep"
