#!/usr/bin/env bash
# Checks that every C++ source of the tree follows .clang-format; a file
# that does not is named with the first lines clang-format would change.
# Run by the tests (ctest's Format.SourcesFollowClangFormat), and by hand:
#   scripts/check-format.sh [CLANG_FORMAT]
# To reformat a file: clang-format -i FILE. The layout is that of Debian 12's
# clang-format 14; another version may break lines elsewhere.
# r/randommove/src/RcppExports.cpp is written by Rcpp, not by us.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:-clang-format}
failed=0
while IFS= read -r -d '' file; do
  if ! "$format" --style=file --dry-run --Werror "$file" 2>/dev/null; then
    echo "not formatted: $file"
    "$format" --style=file "$file" | diff "$file" - | head -n 8 | sed 's/^/  /' || true
    failed=1
  fi
done < <(find . \( -path ./.git -o -path './build*' -o -path ./out -o -path ./fuzz/corpus \
                   -o -path ./fuzz/corpus-work \) -prune -o \
              \( -name '*.cpp' -o -name '*.h' \) ! -name RcppExports.cpp -print0 | sort -z)
exit $failed
