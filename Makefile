# pressby: the only entry point a user needs.
#   make                 install missing build dependencies, configure, build into build/
#   make run ARGS='…'    build, then run build/pressby with ARGS
#   make check           the contributor's loop: layer check, format check, plain build, plain tests
#                        (ONLY=<folder>: build and run only that folder's test binary, e.g. ONLY=net)
#   make test            check the format, then build and run every test (plain, sanitizer and Windows builds)
#   make bench           build and run the benchmarks
#   make demo            run pressby against a loopback server with the test fixtures (PROVIDER=openai:
#                        summaries from a stand-in of a local model's OpenAI-compatible server)
#   make install         install pressby, its man page and completions to PREFIX (default /usr/local), under DESTDIR
#   make package         build the Debian package pressby_<version>_<arch>.deb here
#   make deps-windows    install the Windows cross tools (mingw-w64, wine, npm); not part of make deps
#   make windows         cross-build for 64-bit Windows into build-windows/
#   make test-windows    cross-build, then run the Windows tests under wine (end to end against build/)
#   make windows-package cross-build, then write pressby-<version>-windows-x86_64.zip and SHA256SUMS here,
#                        and the winget and Scoop manifests for it into packaging/ (PRESSBY_RELEASE_URL: where
#                        the releases are published)

PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
CMAKE_FLAGS ?=
# Ninja when the machine has it (make deps installs it); CMake's Makefiles otherwise.
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo '-G Ninja')
DESTDIR ?=
# Article pages with marked bodies (pages/*.html.gz, truth.json) that make bench scores the extractor on.
ARTICLES ?= ../shared/articles ../shared/articles2

# No "Entering directory" lines from the build's own make.
MAKEFLAGS += --no-print-directory

DEB_PACKAGES := g++ cmake make ninja-build ccache pkg-config clang-format \
  libcurl4-openssl-dev libgumbo-dev libsqlite3-dev libexpat1-dev libcli11-dev nlohmann-json3-dev libutf8proc-dev \
  zlib1g-dev libssl-dev libfmt-dev libgtest-dev libbenchmark-dev libcpp-httplib-dev \
  scdoc groff-base man-db dpkg-dev file zsh fish

# The Windows cross build: mingw-w64 with posix threads (std::thread), wine to run what it builds, zlib for
# Windows, and npm to fetch gumbo's sources (Debian has no Windows build of gumbo).
WINDOWS_DEB_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine libz-mingw-w64-dev googletest
WINDOWS_BUILD := build-windows

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps deps-windows windows test-windows windows-package configure build run check test layers test-plain test-only test-asan format-check format bench demo demo-clean install package fuzz clean

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

deps-windows:
	@missing=$$(for p in $(WINDOWS_DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	command -v npm >/dev/null 2>&1 || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

# Configuring says one line; its output is shown only when it fails.
$(BUILD)/CMakeCache.txt: | deps
	@echo "configuring $(BUILD)/" >&2; log=$$(mktemp); \
	if cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >$$log 2>&1; then rm -f $$log; \
	else cat $$log >&2; rm -f $$log; exit 1; fi

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DPRESSBY_SANITIZE=ON -DPRESSBY_BENCH=OFF $(CMAKE_FLAGS)

# The Windows cross build needs the header-only libraries of `deps` as well as the cross tools.
$(WINDOWS_BUILD)/CMakeCache.txt: | deps deps-windows
	@echo "configuring $(WINDOWS_BUILD)/" >&2; log=$$(mktemp); \
	if cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >$$log 2>&1; then rm -f $$log; \
	else cat $$log >&2; rm -f $$log; exit 1; fi

configure: $(BUILD)/CMakeCache.txt

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# run and demo build only what they start, quietly (scripts/quiet_build.sh), so pressby's output comes first.
windows: deps deps-windows $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# One wine prefix under build-windows/ serves the whole run (tests/windows.cmake makes it first). The
# end-to-end tests compare the Windows program with the Linux one and use the Linux build's loopback site.
test-windows: build windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

windows-package: windows
	cmake --build $(WINDOWS_BUILD) --target pressby_windows_package
	@zip=$$(cd $(WINDOWS_BUILD) && ls pressby-*-windows-x86_64.zip) && cp $(WINDOWS_BUILD)/$$zip . && \
	./scripts/package_manifests.sh $$zip && ls $$zip SHA256SUMS packaging/winget/*.yaml packaging/scoop/pressby.json

run: deps $(BUILD)/CMakeCache.txt
	@./scripts/quiet_build.sh $(BUILD) $(JOBS) pressby
	@$(BUILD)/pressby $(ARGS)

# The format check comes first so that a stray space fails in seconds, not after three builds.
test: format-check layers test-plain test-asan test-windows

# ONLY=<folder> narrows the loop to one test binary (tests/<folder>/, target test_<folder>).
ifdef ONLY
check: layers format-check test-only
else
check: layers format-check test-plain
endif

test-only: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target test_$(ONLY)
	./$(BUILD)/tests/test_$(ONLY)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

layers:
	@./scripts/check_layers.sh

format-check: deps
	@files=$$(git ls-files '*.cpp' '*.hpp' 2>/dev/null | grep -v -e '^src/html/entities_table.cpp$$' -e '^src/core/unicode_table.cpp$$'); \
	clang-format --dry-run --Werror $$files && echo "format: ok"

format:
	@git ls-files '*.cpp' '*.hpp' | grep -v -e '^src/html/entities_table.cpp$$' -e '^src/core/unicode_table.cpp$$' | xargs clang-format -i

# The article extractor is measured on real pages with marked article bodies (not part of the
# repository): its benchmark beside gumbo's parse, then its precision, recall and F1 on each set, per
# source and per half, beside Readability.js's on the same pages in the same run (installed from npm
# into the build folder, the side-by-side reference), and its CPU time a page against both.
READABILITY := $(BUILD)/readability
bench: build
	@found=$$(for a in $(ARTICLES); do [ -f "$$a/truth.json" ] && echo "$$a"; done); \
	list=$$(for a in $$found; do printf '%s:' "$$(cd $$a && pwd)"; done); \
	PRESSBY_ARTICLES="$$list" ./$(BUILD)/bench/pressby_bench --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json; \
	if [ -z "$$found" ]; then echo "articles: none of $(ARTICLES) has a truth.json; the extractor's score is skipped (make bench ARTICLES='folder ...')"; exit 0; fi; \
	peer=""; \
	if [ -d $(READABILITY)/node_modules/@mozilla/readability ] || \
	   npm install --silent --no-audit --no-fund --prefix $(READABILITY) @mozilla/readability@0.6.0 linkedom >/dev/null 2>&1; then \
	  peer="--readability $(READABILITY)/node_modules"; \
	else echo "Readability.js could not be installed: scoring pressby alone"; fi; \
	python3 scripts/score_articles.py $(BUILD)/tools/pressby-scrape $$found $$peer --bench $(BUILD)/bench.json

demo: deps $(BUILD)/CMakeCache.txt
	@./scripts/quiet_build.sh $(BUILD) $(JOBS) pressby pressby-demo-server
	@PROVIDER=$(PROVIDER) ./scripts/demo.sh $(BUILD) $(ARGS)

# The demo's home (history, stored pages, the port of its site) lives under the build folder between runs.
demo-clean:
	rm -rf $(BUILD)/demo-home

# install and package build only what they ship: the program and its man page.
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target pressby pressby_man
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

package: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target pressby pressby_man
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -G DEB -B package
	cp $(BUILD)/package/pressby_*.deb .
	@ls pressby_*.deb

fuzz:
	./scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD) pressby_*.deb pressby-*-windows-x86_64.zip SHA256SUMS \
	  packaging/winget/*.yaml packaging/scoop/pressby.json
