# rm_connectivity: the walk with patches and mortality, as
# random_move_density -patches -mortality walks it, with a matrix or a terra
# raster for a landscape and its layers.

rm_connectivity <- function(fitness, starts, moves, shift_size, patches = NULL,
                            mortality = NULL, seed = NULL, threads = NULL) {
  run <- .study(fitness, starts, moves, shift_size, seed, threads)
  walked <- .count_fates(run$land$values, run$land$rows, run$land$columns, run$starts$x,
                         run$starts$y, run$points, run$moves, run$shift_size, run$seed,
                         run$threads, .fate_layer(patches, run$land, "patches"),
                         .fate_layer(mortality, run$land, "mortality"))
  .warn_of_the_walk(walked$warning)
  grid <- function(values, name) .fate_grid(values, run$land, name)
  links <- as.data.frame(walked$links)
  result <- list(visits = grid(walked$visits, "visits"), deaths = grid(walked$deaths, "deaths"),
                 final = grid(walked$final, "final"), links = links, alive = walked$alive,
                 seed = walked$seed)
  attr(result, "seed") <- walked$seed
  result
}

# A layer row by row, frame included, as the engine takes it: beside a
# matrix, a numeric matrix of its dimensions; beside a raster, a SpatRaster
# on its grid (NA: 0) or a matrix of its rows and columns, which gets the
# frame.
.fate_layer <- function(layer, land, name) {
  if (is.null(layer)) return(NULL)
  if (inherits(layer, "SpatRaster")) {
    if (is.null(land$raster) || !isTRUE(terra::compareGeom(layer, land$raster, stopOnError = FALSE))) {
      .refuse(name, " is a raster, but not on the grid of the landscape raster")
    }
    cells <- as.double(terra::values(layer[[1]], mat = FALSE))
    cells[is.na(cells)] <- 0
    layer <- matrix(cells, nrow = land$rows - 2, byrow = TRUE)
  }
  if (!is.matrix(layer) || !is.numeric(layer)) {
    .refuse(name, " must be a numeric matrix or a terra SpatRaster")
  }
  if (!is.null(land$raster) && nrow(layer) == land$rows - 2 && ncol(layer) == land$columns - 2) {
    framed <- matrix(0, nrow = land$rows, ncol = land$columns)
    framed[2:(land$rows - 1), 2:(land$columns - 1)] <- layer
    layer <- framed
  }
  if (nrow(layer) != land$rows || ncol(layer) != land$columns) {
    .refuse(sprintf("%s has %d rows and %d columns, but the landscape has %d and %d", name,
                    nrow(layer), ncol(layer), land$rows, land$columns))
  }
  as.double(t(layer))
}

# A grid of counts as the landscape is: a matrix, frame included, or a
# SpatRaster layer `name` on the raster's grid, NA where the raster is.
.fate_grid <- function(values, land, name) {
  if (is.null(land$raster)) {
    return(matrix(values, nrow = land$rows, ncol = land$columns, byrow = TRUE))
  }
  inside <- matrix(values, nrow = land$rows, byrow = TRUE)[
    2:(land$rows - 1), 2:(land$columns - 1), drop = FALSE]
  counts <- as.vector(t(inside))
  counts[land$no_data] <- NA_real_
  terra::setValues(terra::rast(land$raster, nlyrs = 1, names = name, vals = NA_real_), counts)
}
