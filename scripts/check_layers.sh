#!/usr/bin/env bash
# Fails when a file under src/ includes a folder that is not below its own.
# Layers, ground first: sys (the platform floor); core; net, html, tui; news, reader, summary; cli; main.cpp.
# A folder may include itself and any folder of a lower layer, nothing beside or above it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"

declare -A layer=([sys]=0 [core]=1 [net]=2 [html]=2 [tui]=2 [news]=3 [reader]=3 [summary]=3 [cli]=4)

status=0
while IFS= read -r file; do
  dir=${file%%/*}
  if [[ $file == main.cpp ]]; then
    own=5
  elif [[ -n ${layer[$dir]+x} ]]; then
    own=${layer[$dir]}
  else
    echo "$file: folder src/$dir/ has no layer in scripts/check_layers.sh" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    n=${line%%:*}
    target=${line#*:}
    target=${target#*\"}
    target=${target%%/*}
    if [[ -z ${layer[$target]+x} ]]; then
      echo "src/$file:$n: includes unknown folder '$target'" >&2
      status=1
    elif [[ $target != "$dir" && ${layer[$target]} -ge $own ]]; then
      echo "src/$file:$n: $dir (layer $own) must not include $target (layer ${layer[$target]})" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find . -name '*.cpp' -o -name '*.hpp' | sed 's#^\./##' | sort)

[[ $status == 0 ]] && echo "layers: ok"
exit $status
