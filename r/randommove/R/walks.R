# rm_density and rm_walk: the walk of random_move on the density engine
# (and rm_density's exact answer on the exact engine, with or without a
# chance of death), with a matrix or a terra raster for a landscape.

rm_density <- function(fitness, starts, moves, shift_size, seed = NULL, threads = NULL,
                       exact = FALSE, final = FALSE, mortality = NULL, deaths = FALSE) {
  exact <- .switch_argument(exact, "exact")
  final <- .switch_argument(final, "final")
  deaths <- .switch_argument(deaths, "deaths")
  # As random_move_density refuses -seed with -exact, before anything is read.
  if (exact && !is.null(seed)) .refuse(.exact_seed_refusal())
  run <- .study(fitness, starts, moves, shift_size, seed, threads)
  land <- run$land
  map <- !is.null(land$raster)
  # The chances as rm_connectivity takes them (connectivity.R).
  chances <- .fate_layer(mortality, land, "mortality")
  # The framed grid comes back from the exact answer and the walk with deaths.
  framed <- exact || !is.null(chances) || deaths
  if (exact) {
    made <- .expected_visits(land$values, land$rows, land$columns, run$starts$x, run$starts$y,
                             run$points, run$moves, run$shift_size, run$threads, final, chances,
                             deaths)
  } else if (framed) {
    made <- .count_deaths(land$values, land$rows, land$columns, run$starts$x, run$starts$y,
                          run$points, run$moves, run$shift_size, run$seed, run$threads, final,
                          chances, deaths)
  } else {
    # Beside a raster, the raster's cells alone come back, NA where it has
    # no value, and the frame's visits summed.
    made <- .count_visits(land$values, land$rows, land$columns, run$starts$x, run$starts$y,
                          run$points, run$moves, run$shift_size, run$seed, run$threads, final,
                          if (map) land$no_data else NULL)
  }
  # Summed from the frame itself, so that an exact answer's rounding
  # elsewhere adds nothing.
  if (map && framed) made$on_frame <- .frame_sum(made$visits, land)
  .warn_of_the_walk(made$warning)
  # A point that starts on the frame stays there: its visits are counted
  # but have no cell of the raster to go to, as random_move_gis export says.
  on_frame <- if (map) made$on_frame else 0
  if (on_frame > 0) {
    warning(format(on_frame, scientific = FALSE),
            " visits on the zero frame lie outside the raster: counted, not written",
            call. = FALSE)
  }
  cells <- map && !framed
  visits <- .cell_map(made$visits, land, "visits", made$seed, cells)
  if (!final && !deaths) return(visits)
  result <- list(visits = visits)
  if (final) result$final <- .cell_map(made$final, land, "final", made$seed, cells)
  if (deaths) result$deaths <- .cell_map(made$deaths, land, "deaths", made$seed, cells)
  result
}

# Values of every cell, row by row and frame included, as rm_density gives
# them: a matrix of the landscape's shape, or a one-layer SpatRaster `name`
# on the raster's cells (no frame), NA where the raster is NA; with `cells`,
# `values` are the raster's cells already. `seed` is NULL for an exact
# answer, which draws nothing.
.cell_map <- function(values, land, name, seed, cells = FALSE) {
  if (is.null(land$raster)) {
    result <- matrix(values, nrow = land$rows, ncol = land$columns, byrow = TRUE)
  } else {
    # The frame lies off the raster, and no point can enter it; the
    # raster's NoData stays NoData.
    if (!cells) values <- .interior_cells(values, land$rows, land$columns, land$no_data)
    result <- terra::setValues(terra::rast(land$raster, nlyrs = 1, names = name), values)
  }
  attr(result, "seed") <- seed
  result
}

# The sum of the frame's cells of a raster's framed values, row by row: the
# visits of points that start on it, which never move.
.frame_sum <- function(values, land) {
  # The frame's cells in the order a sum of the whole grid as a matrix
  # meets them, column by column, without a copy of the grid.
  r <- land$rows
  c <- land$columns
  edge <- seq_len(r)
  across <- seq.int(2, c - 1)
  at <- c((edge - 1) * c + 1, as.vector(rbind(across, (r - 1) * c + across)), (edge - 1) * c + c)
  sum(values[at])
}

rm_walk <- function(fitness, starts, moves, shift_size, seed = NULL, threads = NULL) {
  run <- .study(fitness, starts, moves, shift_size, seed, threads)
  map <- !is.null(run$land$raster)
  walked <- .record_walks(run$land$values, run$land$rows, run$land$columns, run$starts$x,
                          run$starts$y, run$points, run$moves, run$shift_size, run$seed,
                          run$threads, if (map) 16 else 0)
  .warn_of_the_walk(walked$warning)
  frame <- .walk_frame(walked, run$land)
  attr(frame, "seed") <- walked$seed
  frame
}

# Cells the shift tables freeze, and directions they drop: once a call, in
# the programs' words. The walk still follows its law.
.warn_of_the_walk <- function(text) {
  if (nzchar(text)) warning(text, call. = FALSE)
}

.study <- function(fitness, starts, moves, shift_size, seed, threads) {
  land <- .landscape(fitness)
  placed <- .starts(starts, land)
  list(land = land, starts = placed, points = length(placed$x),
       moves = .count_argument(moves, "moves"),
       shift_size = .count_argument(shift_size, "shift_size"),
       seed = .seed_argument(seed),
       threads = if (is.null(threads)) 0 else .count_argument(threads, "threads", 1))
}

# The seed as the text random_move_density's -seed takes: a whole number,
# or a string in the options' grammar (decimal, 0x hexadecimal, 0o octal,
# 0b binary) for seeds beyond 2^53.
# TRUE or FALSE, refused otherwise.
.switch_argument <- function(value, name) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    .refuse(sprintf("%s must be TRUE or FALSE", name))
  }
  value
}

.seed_argument <- function(seed) {
  if (is.null(seed)) return("")
  # "" stands for no seed below, so it is refused here as -seed "" is.
  if (identical(seed, "")) .refuse('invalid value "" for flag -seed: parse error')
  if (is.character(seed) && length(seed) == 1L && !is.na(seed)) return(seed)
  if (is.numeric(seed) && length(seed) == 1L && !is.na(seed) && seed == floor(seed) &&
      seed >= 0 && seed <= 2^53) {
    return(format(seed, scientific = FALSE, trim = TRUE))
  }
  .refuse("seed must be a whole number from 0 to 2^53, or a string of digits up to 2^64 - 1 ",
          "as random_move_density's -seed takes it")
}
