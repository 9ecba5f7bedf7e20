#!/usr/bin/env bash
# Fails when a C or C++ file of the repository differs from what clang-format (the repository's
# .clang-format) makes of it; `make format` fixes them. Run by `make test` and as a ctest.
#   scripts/check-format.sh [clang-format program]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format=${1:-${CLANG_FORMAT:-clang-format}}
if ! command -v "$format" >/dev/null; then
    echo "check-format: $format not found" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if ! "$format" --dry-run --Werror "${files[@]}"; then
    echo "check-format: the files above are not formatted; run make format" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
