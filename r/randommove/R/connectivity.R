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
# matrix, a numeric matrix of its dimensions; beside a raster, a matrix of
# its rows and columns, which gets the frame, or a SpatRaster placed on its
# grid as random_move_gis import places a layer raster: cell by cell on the
# same grid, else the cell under each cell's centre, NA and centres outside
# 0 (a warning counts those outside). A SpatRaster in another coordinate
# system is refused.
.fate_layer <- function(layer, land, name) {
  if (is.null(layer)) return(NULL)
  if (inherits(layer, "SpatRaster")) {
    if (is.null(land$raster)) {
      .refuse(name, " is a raster, but the landscape is a matrix: give it as a matrix")
    }
    if (!.same_crs(layer, land$raster)) {
      .refuse(sprintf(paste0("%s is in the coordinate system %s, but the landscape raster in ",
                             "%s: bring it onto the landscape's (terra::project with ",
                             "method = \"near\") or read it with random_move_gis import -%s"),
                      name, .crs_name(layer), .crs_name(land$raster), name))
    }
    cells <- as.double(terra::values(layer[[1]], mat = FALSE))
    placed <- .place_layer(cells, .terra_transform(layer), terra::nrow(layer),
                           terra::ncol(layer), land$transform, land$rows - 2, land$columns - 2,
                           land$name, .layer_name(layer, name),
                           if (name == "patches") "no patch" else "chance 0")
    if (nzchar(placed$warning)) {
      warning(sub("\n$", "", sub("^warning: ", "", placed$warning)), call. = FALSE)
    }
    return(placed$values)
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
  counts <- .interior_cells(values, land$rows, land$columns, land$no_data)
  terra::setValues(terra::rast(land$raster, nlyrs = 1, names = name), counts)
}

# Whether a layer's coordinate system is the landscape's: the same
# definition or the same authority's code; a layer without one is taken to
# be in the landscape's, as random_move_gis import takes it.
.same_crs <- function(layer, landscape) {
  if (!nzchar(terra::crs(layer)) || !nzchar(terra::crs(landscape))) return(TRUE)
  if (identical(terra::crs(layer), terra::crs(landscape))) return(TRUE)
  a <- terra::crs(layer, describe = TRUE)
  b <- terra::crs(landscape, describe = TRUE)
  !is.na(a$code) && identical(a$authority, b$authority) && identical(a$code, b$code)
}

# "WGS 84 / UTM zone 33N (EPSG:32633)", as random_move_gis names it.
.crs_name <- function(r) {
  d <- terra::crs(r, describe = TRUE)
  if (is.na(d$code)) d$name else sprintf("%s (%s:%s)", d$name, d$authority, d$code)
}

# A layer raster as messages name it: its file, or the argument's name.
.layer_name <- function(layer, name) {
  source <- terra::sources(layer)
  if (length(source) == 1L && nzchar(source)) source else name
}
