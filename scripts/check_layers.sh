#!/usr/bin/env bash
# Fails when a file under src/ includes a folder that is not below its own, or when code outside the
# platform floor's own folders includes an operating-system header.
#
# Layers, ground first: base; sys; core; net, html, tui, store; news, article; reader, summary; cli; main.cpp.
# A folder may include itself and any folder of a lower layer, nothing beside or above it. src/base/ is
# the pure byte rules (ASCII, UTF-8, escape-sequence bytes), header-only: it includes nothing of ours and
# every folder above may include it, the platform floor too.
# Only src/sys/posix/ and src/sys/windows/ speak to the system: no other file under src/, and no tool in
# tools/, includes an OS header (<unistd.h>, <sys/…>, <windows.h>, …), and only src/sys/ itself includes
# those two folders. src/sys/console/ (the Windows console's portable rules) is part of sys like its
# portable headers: it builds everywhere, so it includes no OS header either. There is no exception:
# a service that each platform does its own way (HTTP on libcurl or WinHTTP) has its thin part in the
# platform floor and its policy once above it.
#
# Usage: scripts/check_layers.sh [ROOT]   the repository to check; the one holding this script by default
set -euo pipefail
# An absolute root: the tools are found from inside src/.
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root/src"

declare -A layer=([base]=0 [sys]=1 [core]=2 [net]=3 [html]=3 [tui]=3 [store]=3 [news]=4 [article]=4 [reader]=5
  [summary]=5 [cli]=6)

# The headers of POSIX and Windows, matched case-blind (Windows spells them either way).
os_headers='unistd\.h|termios\.h|sys/[^>]*|fcntl\.h|signal\.h|poll\.h|pty\.h|spawn\.h|pwd\.h|dirent\.h'
os_headers+='|netdb\.h|arpa/[^>]*|netinet/[^>]*|dlfcn\.h'
os_headers+='|windows\.h|io\.h|winhttp\.h|shlobj\.h|shlwapi\.h|shellapi\.h|winsock2\.h|direct\.h'
os_include="^[[:space:]]*#[[:space:]]*include[[:space:]]*<($os_headers)>"

status=0
tab=$'\t'

# Each check reads the whole tree in one pass (one grep or sed over every file), so the check costs a
# few processes rather than a few per file.
mapfile -t sources < <(find . \( -name '*.cpp' -o -name '*.hpp' \) | sed 's#^\./##' | sort)
tools=()
if [[ -d $root/tools ]]; then
  mapfile -t tools < <(cd "$root/tools" && find . -maxdepth 1 \( -name '*.cpp' -o -name '*.hpp' \) | sed 's#^\./##' | sort)
  tools=("${tools[@]/#/$root/tools/}")
fi

# refuse_os_headers FILE...: an OS header in any FILE is a failure (reported with `src/` before names
# under src/).
refuse_os_headers() {
  (($# > 0)) || return 0
  local line file rest
  while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    [[ $file == "$root/tools/"* ]] && file=tools/${file#"$root/tools/"} || file=src/$file
    echo "$file:${rest%%:*}: includes an OS header (${rest#*:}); only src/sys/posix/ and src/sys/windows/ may" >&2
    status=1
  done < <(grep -inHE "$os_include" "$@" || true)
}

declare -A known=()
portable=()
for file in "${sources[@]}"; do
  dir=${file%%/*}
  if [[ $file != main.cpp && -z ${layer[$dir]+x} ]]; then
    echo "$file: folder src/$dir/ has no layer in scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  known[$file]=1
  [[ $file != sys/posix/* && $file != sys/windows/* ]] && portable+=("$file")
  if [[ $dir == base && $file != *.hpp ]]; then
    echo "src/$file: src/base/ is header-only (constexpr and inline rules); put code that needs a .cpp in a layer above" >&2
    status=1
  fi
done
refuse_os_headers "${portable[@]}"

# Every quoted include of every file, as FILE:LINE:TEXT.
while IFS= read -r line; do
  file=${line%%:*}
  [[ -n ${known[$file]+x} ]] || continue
  rest=${line#*:}
  n=${rest%%:*}
  dir=${file%%/*}
  if [[ $file == main.cpp ]]; then own=7; else own=${layer[$dir]}; fi
  path=${rest#*:}
  path=${path#*\"}
  path=${path%%\"*}
  target=${path%%/*}
  if [[ -z ${layer[$target]+x} ]]; then
    echo "src/$file:$n: includes unknown folder '$target'" >&2
    status=1
  elif [[ $target != "$dir" && ${layer[$target]} -ge $own ]]; then
    echo "src/$file:$n: $dir (layer $own) must not include $target (layer ${layer[$target]})" >&2
    status=1
  elif [[ $dir != sys && ($path == sys/posix/* || $path == sys/windows/*) ]]; then
    echo "src/$file:$n: includes a platform's own file ($path); use the header in src/sys/" >&2
    status=1
  fi
done < <(((${#sources[@]} > 0)) && grep -nH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}" || true)

# gumbo's tree is read by the HTML floor and the article extractor only; every other folder works on
# what those two make of it.
while IFS= read -r line; do
  file=${line%%:*}
  case $file in html/* | article/*) continue ;; esac
  rest=${line#*:}
  echo "src/$file:${rest%%:*}: includes <gumbo.h>; only src/html/ and src/article/ may" >&2
  status=1
done < <(((${#sources[@]} > 0)) && grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<gumbo\.h>' "${sources[@]}" || true)

# The developer tools use the program's library, and its platform floor, like the program does.
refuse_os_headers "${tools[@]}"

# --- Writers of standard output and standard error ---------------------------------------------------
# Every line the program prints goes through src/core/output.* (print_out, print_err, write_out), which
# checks each write: a line lost unseen would let a cut listing pass for a whole one. Outside that
# module, the progress spinner (src/tui/spinner.*, its own line from its own thread) and the platform
# floor (src/sys/, which the module stands on), no file under src/ or tools/ writes to either stream:
# no stdio writer (printf, fprintf, fwrite, puts, ...), no C++ standard stream, no fmt::print, no
# stdout or stderr handed to anything, no direct call of the floor's writer. Comments and string
# literals are not read.
writers='\b(printf|fprintf|vprintf|vfprintf|dprintf|fwrite|fputs|puts|fputc|putc|putchar|fputws|fputwc|putwchar|perror)[[:space:]]*\('
writers+='|\bstd::(cout|cerr|clog|wcout|wcerr|wclog)\b|\bstd(out|err)\b|\bfmt::v?print(ln)?[[:space:]]*\('
writers+='|\bsys::(write_stream|write_all|flush_stream)\b'

# refuse_writers FILE...: a writer in any FILE is a failure. sed writes each line as FILE, LINE and the
# line without its string literals and comments, which paste joins with tabs for one grep.
refuse_writers() {
  (($# > 0)) || return 0
  local file n code shown
  while IFS="$tab" read -r file n _; do
    code=$(sed -n "${n}p" "$file")
    code=${code#"${code%%[![:space:]]*}"}
    [[ $file == "$root/tools/"* ]] && shown=tools/${file#"$root/tools/"} || shown=src/$file
    echo "$shown:$n: writes to standard output or error itself ($code); only core/output does (print_out, print_err)" >&2
    status=1
  done < <(sed -s -n -E 'F; =; s#"([^"\\]|\\.)*"#""#g; s#(^|[[:space:]])//.*##; s#^[[:space:]]*(/\*|\*).*##; p' "$@" |
    paste - - - | grep -E "^[^$tab]*$tab[0-9]+$tab.*($writers)" || true)
}

written=()
for file in "${sources[@]}"; do
  case $file in
    core/output.* | tui/spinner.* | sys/*) ;;
    *) written+=("$file") ;;
  esac
done
refuse_writers "${written[@]}" "${tools[@]}"
# --- end of writers ----------------------------------------------------------------------------------

[[ $status == 0 ]] && echo "layers: ok"
exit $status
