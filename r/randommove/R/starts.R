# rm_random_starts: start cells drawn at random among the cells of positive
# fitness, by the library the Python module's random_starts and
# random_move_gis import -random_points draw with, so that the same
# landscape and seed give the same starts in all three.

rm_random_starts <- function(fitness, n, seed = NULL, weights = NULL) {
  # The draw takes the fitness as doubles.
  land <- .landscape(fitness, typed = FALSE)
  count <- .count_argument(n, "n")
  by <- if (is.null(weights)) NULL else .weights(weights, land)
  drawn <- .random_starts(land$values, land$rows, land$columns, count, .seed_argument(seed), by)
  starts <- cbind(row = drawn$row, col = drawn$col)
  attr(starts, "seed") <- drawn$seed
  starts
}

# Weights row by row on the framed landscape: the fitness itself, or a
# matrix (or a raster) of the landscape's cells, framed as the raster is.
.weights <- function(weights, land) {
  if (identical(weights, "fitness")) return(land$values)
  if (inherits(weights, "SpatRaster")) weights <- terra::as.matrix(weights, wide = TRUE)
  if (!is.matrix(weights) || !is.numeric(weights)) {
    stop("weights must be NULL, \"fitness\" or a numeric matrix of the landscape's shape",
         call. = FALSE)
  }
  framed <- !is.null(land$raster)
  want <- if (framed) c(land$rows - 2, land$columns - 2) else c(land$rows, land$columns)
  if (!identical(as.double(dim(weights)), as.double(want))) {
    stop(sprintf("weights must have the shape of %s, %d x %d, not %d x %d",
                 if (framed) "the raster" else "fitness", want[1], want[2], nrow(weights),
                 ncol(weights)), call. = FALSE)
  }
  if (framed) {
    inside <- weights
    weights <- matrix(0, land$rows, land$columns)
    weights[2:(land$rows - 1), 2:(land$columns - 1)] <- inside
  }
  as.double(t(weights))
}
