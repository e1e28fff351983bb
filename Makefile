# The two commands of the README are ./make.sh test and ./make.sh run: that
# script installs what is missing (make itself included) and then runs
#   make test   installs what is missing, builds everything and runs every test
#   make run    installs what is missing, builds the application alone and starts it
# and, for developers:
#   make asan       the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make fixtures   regenerates the PDF and configuration fixtures of tests/fixtures
#   make fuzz       builds the fuzz targets with clang and runs each for FUZZ_SECONDS

JOBS ?= $(shell nproc)
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := inflate lzw parser ccitt dct xref document cff type1 fontid fonts colour jbig2 \
                image host_font jpx copy truetype font_metrics content cmap tounicode \
                rawscanner ini shading update pagerange raw_update text_reading
APP := $(BUILD_DIR)/app/vellumark

.PHONY: all deps configure build app test asan fuzz run fixtures clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what the window needs, so that it opens without the tests being built.
app: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vellumark

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz:
	bash scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTV_BUILD_FUZZ=ON -DTV_BUILD_TESTS=OFF -DTV_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$target && \
	  $(FUZZ_DIR)/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/ $(FUZZ_DIR)/corpus/$$target fuzz/corpus/$$target \
	    || exit 1; \
	done

run: app
	@if [ ! -x $(APP) ]; then \
	  echo "make run: the build made no application ($(APP)); see the build output above." >&2; \
	  exit 1; \
	fi
	@exec $(APP)

fixtures:
	python3 tests/fixtures/make_fixtures.py
	python3 tests/fixtures/make_config_fixtures.py

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
