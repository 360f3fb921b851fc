# The walk's law as the tests write it out: the directions, the order a
# cell's values are summed in, and a cell's slot counts, for the exact
# propagations of test-exact.R and test-deaths.R, and that propagation.

# Direction d (1 to 9) as a step of (row, column): top, bottom, left, right,
# stay, rightTop, leftTop, rightBottom, leftBottom; and the order in which a
# cell's nine values are summed.
steps <- rbind(c(-1, 0), c(1, 0), c(0, -1), c(0, 1), c(0, 0), c(-1, 1), c(-1, -1), c(1, 1),
               c(1, -1))
sum_order <- c(5, 1, 2, 4, 3, 6, 7, 8, 9)

# The slots of each direction in cell [i, j]'s table, as the walk builds it:
# each value over the nine summed in their fixed order, a count
# trunc(p * shift_size + 0.5) (none below 1), running sums clipped to
# shift_size, the slots left over staying; a cell of fitness 0 stays.
slot_counts <- function(fitness, i, j, shift_size) {
  counts <- numeric(9)
  if (fitness[i, j] == 0) {
    counts[5] <- shift_size
    return(counts)
  }
  values <- fitness[cbind(i + steps[, 1], j + steps[, 2])]
  total <- 0
  for (d in sum_order) total <- total + values[d]
  end <- 0
  for (d in 1:9) {
    rounded <- values[d] / total * shift_size + 0.5
    count <- if (is.finite(rounded) && rounded >= 1 && rounded < 2^63) trunc(rounded) else 0
    if (count > 0) {
      new_end <- if (count >= shift_size - end) shift_size else end + count
      counts[d] <- new_end - end
      end <- new_end
    }
  }
  counts[5] <- counts[5] + shift_size - end
  counts
}

# The expected visits, points alive on each cell after the last move
# (final), and deaths: each move spreads every cell's mass by its slots, the
# arriving mass is visited, and its chance's share of it dies. Without
# chances nobody dies, and the mass moves on whole.
propagated <- function(fitness, starts, moves, shift_size, chances = fitness * 0) {
  mass <- fitness * 0
  for (k in seq_len(nrow(starts))) {
    at <- starts[k, ] + 2
    mass[at[1], at[2]] <- mass[at[1], at[2]] + 1
  }
  visits <- mass
  deaths <- mass * 0
  for (m in seq_len(moves)) {
    after <- mass * 0
    for (cell in which(mass != 0)) {
      i <- (cell - 1) %% nrow(mass) + 1
      j <- (cell - 1) %/% nrow(mass) + 1
      counts <- slot_counts(fitness, i, j, shift_size)
      for (d in which(counts > 0)) {
        to <- c(i, j) + steps[d, ]
        after[to[1], to[2]] <- after[to[1], to[2]] + mass[i, j] * counts[d] / shift_size
      }
    }
    visits <- visits + after
    deaths <- deaths + after * chances
    mass <- after - after * chances
  }
  list(visits = visits, final = mass, deaths = deaths)
}
