# Sourced by the bench/ scripts: the timing helpers they share.
#
#   median NUMBER...   the median of the numbers (the mean of the middle two
#                      of an even count)
#   wall COMMAND...    the wall seconds of one run of the command, its output
#                      thrown away; a failed run prints its standard error
#                      and fails. Needs $work, the script's scratch folder.

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wall() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2> "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
