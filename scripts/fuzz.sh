#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/<name>_fuzz.cpp with clang (address and undefined-behaviour sanitizers),
# linked with the whole program library (src/**/*.cpp but src/main.cpp), and runs each for a bounded time on
# its seeds fuzz/seeds/<name>/ (and fuzz/<name>.dict when there is one). New inputs the fuzzer finds go to
# build-fuzz/corpus/<name>/, crashes to build-fuzz/crashes/<name>/.
#
# Usage: scripts/fuzz.sh [SECONDS]   seconds per target (default 60; FUZZ_SECONDS works too)
#   FUZZ_TARGETS="stories markdown"  only these targets
#   FUZZ_MAX_LEN=8192                longest input the fuzzers make
#   FUZZ_BUILD=build-fuzz            build folder
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-60}}
out=${FUZZ_BUILD:-$root/build-fuzz}
max_len=${FUZZ_MAX_LEN:-8192}
jobs=$(nproc 2>/dev/null || echo 2)

# The library needs C++23's std::expected. libstdc++ 12 offers it only to compilers that announce C++20
# concepts in full (__cpp_concepts 202002); clang 16 implements what it needs but still announces 201907,
# so the script raises the announcement (clang 15 and older lack conditionally trivial members).
cxx=${FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++-16 clang++-17 clang++-18 clang++; do
    if command -v "$candidate" >/dev/null 2>&1 && [ "$("$candidate" -dumpversion | cut -d. -f1)" -ge 16 ]; then
      cxx=$candidate
      break
    fi
  done
fi
if [ -z "$cxx" ]; then
  echo "fuzz: no clang 16 or newer found; installing the Debian packages clang-16 and libclang-rt-16-dev" >&2
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends clang-16 libclang-rt-16-dev
  cxx=clang++-16
fi

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cxxflags="-std=c++2b -Wno-macro-redefined -D__cpp_concepts=202002L -O1 -g -fno-omit-frame-pointer $sanitizers -I$root/src $(pkg-config --cflags gumbo libcurl fmt)"
libs="$(pkg-config --libs gumbo libcurl zlib fmt expat) -pthread"

# The library, compiled once and again only where a source or a header it includes changed.
mkdir -p "$out/obj"
objects=()
stale=()
while IFS= read -r source; do
  relative=${source#"$root/src/"}
  object="$out/obj/${relative//\//_}.o"
  objects+=("$object")
  if [ ! -f "$object" ] || [ ! -f "$object.d" ] ||
    [ -n "$(sed -e 's/^[^:]*://' -e 's/\\$//' "$object.d" | tr ' ' '\n' | grep -v '^$' |
      xargs -r sh -c 'find "$@" -newer "$0" -print -quit 2>/dev/null' "$object")" ]; then
    stale+=("$source")
  fi
# The Windows floor is left out as cmake/Platform.cmake leaves it out of the Linux build.
done < <(find "$root/src" -name '*.cpp' ! -path "$root/src/main.cpp" ! -path "$root/src/sys/windows/*" | sort)

compile() {
  local source=$1 relative=${1#"$root/src/"}
  local object="$out/obj/${relative//\//_}.o"
  # shellcheck disable=SC2086
  "$cxx" $cxxflags -fsanitize=fuzzer-no-link -MMD -MF "$object.d" -c "$source" -o "$object"
}
export -f compile
export cxx cxxflags root out
if [ ${#stale[@]} -gt 0 ]; then
  echo "fuzz: compiling ${#stale[@]} library sources with $cxx"
  printf '%s\n' "${stale[@]}" | xargs -P "$jobs" -I{} bash -c 'compile "$1"' _ {}
fi

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for file in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$file" _fuzz.cpp)
    targets+=("$name")
  done
fi

status=0
for name in "${targets[@]}"; do
  echo "fuzz: building $name"
  # shellcheck disable=SC2086
  "$cxx" $cxxflags -fsanitize=fuzzer "$root/fuzz/${name}_fuzz.cpp" "${objects[@]}" $libs -o "$out/${name}_fuzz"
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict+=("-dict=$root/fuzz/$name.dict")
  echo "fuzz: running $name for ${seconds}s"
  if ! "$out/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/crashes/$name/" "${dict[@]}" "$out/corpus/$name" "${seeds[@]}"; then
    echo "fuzz: $name found a failure; its input is in $out/crashes/$name/" >&2
    status=1
  fi
done
exit $status
