#!/usr/bin/env bash
# Writes the timing scripts' landscape: an N x N interior of six-decimal
# values inside the zero frame, the same for a given N every time.
#   bench/landscape.sh N FILE
# Needs: bash and awk (any Debian system).
set -euo pipefail
awk -v n="$1" 'BEGIN {
  srand(7); w = n + 2
  for (r = 0; r < w; r++) {
    line = ""
    for (c = 0; c < w; c++) {
      v = (r == 0 || r == w - 1 || c == 0 || c == w - 1) ? "0" : sprintf("%.6f", 0.001 + rand() * 0.999)
      line = line (c ? " " : "") v
    }
    print line
  }
}' > "$2"
