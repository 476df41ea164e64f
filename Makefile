# Thin wrapper around CMake: `make run` builds what the main job needs (sv and
# its base) and runs it, `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# SV_WERROR=ON builds with warnings as errors (CI does).
SV_WERROR ?= OFF
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_WERROR=$(SV_WERROR)
PREFIX ?= /usr/local

.PHONY: all configure run test sanitize-test install bench fuzz fuzz-merge clean format

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# Quiet: the compiler's output goes to a log, shown only when the build fails.
run:
	@test -f $(BUILD)/CMakeCache.txt || { echo "== configuring $(BUILD)"; mkdir -p $(BUILD); \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >$(BUILD)/run-configure.log 2>&1 || \
	  { cat $(BUILD)/run-configure.log; exit 1; }; }
	@echo "== building sv and its base in $(BUILD) (compiler output in $(BUILD)/run-build.log)"
	@cmake --build $(BUILD) -j $(JOBS) --target sv plain_base >$(BUILD)/run-build.log 2>&1 || \
	  { tail -n 40 $(BUILD)/run-build.log; echo "== the build failed; see $(BUILD)/run-build.log"; exit 1; }
	@./examples/run-main-job.sh $(BUILD)

# ctest counts the skipped tests but does not say why they were skipped (no
# Xvfb, running as root); the reasons are in its log, printed after the run.
SKIP_REASONS = awk '/^\[ RUN      \]/ { name = $$4 } /: Skipped$$/ { why = 1; next } \
  /^\[  SKIPPED \]/ { why = 0 } why && NF { print "skipped " name ": " $$0 }' \
  Testing/Temporary/LastTest.log

test: all
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS); status=$$?; $(SKIP_REASONS); exit $$status; }

# The whole suite again under the address and undefined-behaviour sanitizers.
sanitize-test:
	$(MAKE) test BUILD=build-sanitize \
	  CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON -DSV_WERROR=$(SV_WERROR)"

# Every program, the data, the documents and the manual pages under PREFIX
# (bin/, share/scrivelle/, share/doc/scrivelle/, share/man/man1/).
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# Coverage-guided fuzzing of every reader (clang with libFuzzer), FUZZ_SECONDS
# per target (default 300); FUZZ_TARGETS picks some (e.g. "gf pxl").
fuzz:
	tests/fuzz/run.sh $(or $(FUZZ_SECONDS),300) $(FUZZ_TARGETS)

# Keeps what the fuzz runs learned in the corpora of the tree, minimised.
fuzz-merge:
	tests/fuzz/merge.sh $(FUZZ_TARGETS)

bench: all
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
