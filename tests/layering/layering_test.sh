#!/usr/bin/env bash
# Who may include whom: a module under src/ includes only its own headers and those of the modules
# it links (directly or through them) in src/CMakeLists.txt, which declares them lowest first; a
# header named internal.hpp or *_internal.hpp is its module's alone. Prints every breach.
# Usage: layering_test.sh SOURCE_DIR
set -euo pipefail

cd "$1/src"

# "name dep dep ..." for each qv_module(...) call, which may span lines.
declarations=$(tr '\n' ' ' <CMakeLists.txt | grep -o 'qv_module([^)]*)' |
  sed -E 's/^qv_module\(([a-z_]+)/\1/; s/\)$//' | awk '{
    line = $1
    for (i = 2; i <= NF; i++) if ($i ~ /^qv_[a-z_]+$/) line = line " " substr($i, 4)
    print line
  }')
[[ -n $declarations ]] || { echo "FALHOU: nenhum módulo declarado em src/CMakeLists.txt"; exit 1; }

# Each module's reach: what it links, and everything those link, known since they come first.
declare -A reach
while read -r module deps; do
  all=" "
  for dep in $deps; do
    [[ -v reach[$dep] ]] || { echo "FALHOU: $module liga $dep, declarado depois dele ou nunca"; exit 1; }
    all+="$dep ${reach[$dep]} "
  done
  reach[$module]=$all
done <<<"$declarations"

breaches=0
for module in "${!reach[@]}"; do
  [[ -d $module ]] || continue
  while IFS=: read -r file line include; do
    target=${include%%/*}
    [[ -v reach[$target] && $target != "$module" ]] || continue
    header=${include##*/}
    if [[ " ${reach[$module]} " != *" $target "* ]]; then
      echo "FALHOU: src/$file:$line inclui $include, mas $module não liga $target"
      breaches=$((breaches + 1))
    elif [[ $header == internal.hpp || $header == *_internal.hpp ]]; then
      echo "FALHOU: src/$file:$line inclui $include, interno de $target"
      breaches=$((breaches + 1))
    fi
  done < <(grep -rnoE '^#include "[^"]+"' "$module" | sed -E 's/#include "([^"]+)"$/\1/')
done
[[ $breaches -eq 0 ]] && echo "camadas: ${#reach[@]} módulos, nenhuma inclusão fora do que cada um liga"
exit $((breaches > 0))
