#!/usr/bin/env bash
# Checks that the C++ files a change touches follow the house style
# (.clang-format at the top of the tree).
#
#   bash scripts/check-format.sh            files changed since the branch left main, committed or not
#   bash scripts/check-format.sh REF        files changed since REF
#   bash scripts/check-format.sh --all      every C++ file of src/, tests/, bench/ and tools/
#   bash scripts/check-format.sh --fix ...  rewrites the files instead of listing them
#
# Prints each file that differs from the style and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing: sudo apt-get install clang-format" >&2
    exit 2
fi

fix=0
if [[ "${1:-}" == "--fix" ]]; then
    fix=1
    shift
fi

if [[ "${1:-}" == "--all" ]]; then
    mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
                                        'tools/*.cpp' 'tools/*.h')
else
    base="${1:-$(git merge-base HEAD main 2>/dev/null || echo HEAD)}"
    mapfile -t files < <({ git diff --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h'
                           git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
fi

if ((${#files[@]} == 0)); then
    exit 0
fi

if ((fix)); then
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" clang-format -i
    exit 0
fi

status=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "$file"
        status=1
    fi
done
if ((status)); then
    echo "These files differ from the house style; bash scripts/check-format.sh --fix rewrites them." >&2
fi
exit $status
