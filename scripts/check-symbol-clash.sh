#!/usr/bin/env bash
# The test build links the core and ui as shared libraries. A class of ours
# that carries the same name as a class inside a library we load (poppler
# has its own FormField) would then take over that library's calls and crash
# far from the cause. Lists every symbol our libraries export that a loaded
# library also defines, where either definition is not a shared inline one.
# usage: check-symbol-clash.sh <our .so>...   (the libraries they load are found by ldd)
set -euo pipefail
ours=("$@")
mapfile -t theirs < <(for lib in "${ours[@]}"; do ldd "$lib"; done | awk '/=> \//{print $3}' | grep -v ormelune | sort -u)
# name and kind of each defined dynamic symbol, one per line
symbols() { nm -D --defined-only "$@" 2>/dev/null | awk 'NF==3 {print $3, $2}' | sort -u; }
mine=$(symbols "${ours[@]}")
clash=0
for lib in "${theirs[@]}"; do
  found=$(join <(echo "$mine") <(symbols "$lib") | awk '$2 ~ /^[TDBR]$/ || $3 ~ /^[TDBR]$/ {print $1}' \
    | grep -vE '^(_edata|_end|__bss_start|_init|_fini)$' || true)
  if [[ -n $found ]]; then
    echo "Symboles définis à la fois chez nous et dans $lib :"
    echo "$found" | c++filt | sed 's/^/  /'
    clash=1
  fi
done
exit $clash
