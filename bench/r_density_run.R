# One run of rm_density for bench/time_r.sh: reads the matrix and the starts
# with the package's readers, walks, and prints its moves per second as
# random_move_density's summary prints its own (the walk alone).
# Usage: Rscript bench/r_density_run.R LIBRARY MATRIX STARTS POINTS MOVES SHIFT SEED THREADS
# (THREADS 0: every CPU)
# Needs: R (r-base-dev) and the package installed in LIBRARY, as
# bench/time_r.sh installs it.
args <- commandArgs(trailingOnly = TRUE)
library(randommove, lib.loc = args[1])
fitness <- rm_read_matrix(args[2])
starts <- rm_read_starts(args[3])[seq_len(as.numeric(args[4])), , drop = FALSE]
moves <- as.numeric(args[5])
seconds <- system.time(
  visits <- rm_density(fitness, starts, moves, as.numeric(args[6]), seed = args[7],
                       threads = if (args[8] == "0") NULL else as.numeric(args[8]))
)[["elapsed"]]
cat(sprintf("rm_density: %.3g moves/s, %.0f visits\n", nrow(starts) * moves / seconds, sum(visits)))
