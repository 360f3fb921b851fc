#!/usr/bin/env bash
# Rewrites the pinned results (studies.txt) from a build: only for a
# deliberate change of the random streams, committed together with these
# files and its entry in docs/CHANGES.md.
#   e2e/pinned/update.sh BUILD     (BUILD with random_move_density and the
#                                   Python module, e.g. build/release)
# Needs bash, awk and Debian's /usr/bin/python3 with python3-numpy.
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD" >&2
  exit 2
fi
build=$(realpath "$1")
cd "$(dirname "$0")"
grep -v '^#' studies.txt | while read -r name kind points moves shift seed; do
  head -n "$points" starts.txt > "$name.starts"
  case $kind in
    visits)
      "$build/density/random_move_density" -matrix landscape.txt -original_coordinate "$name.starts" \
        -num_of_point "$points" -num_of_move "$moves" -shift_size "$shift" -seed "$seed" \
        -threads 1 -out "$name.txt" > /dev/null
      ;;
    walk)
      PYTHONPATH="$build/python" /usr/bin/python3 - "$name" "$moves" "$shift" "$seed" << 'PY'
import sys
import random_move
name, moves, shift, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
walks = random_move.walk(random_move.read_matrix("landscape.txt"),
                         random_move.read_starts(name + ".starts"), moves, shift, seed=seed)
with open(name + ".txt", "w") as out:
    for point in walks:
        out.write(" ".join(f"{x},{y}" for x, y in point) + "\n")
PY
      ;;
    *)
      echo "$name: unknown kind $kind" >&2
      exit 1
      ;;
  esac
  rm "$name.starts"
done
