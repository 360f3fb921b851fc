# Fitness and starts as the engine takes them: a matrix with its zero frame
# and starts in interior coordinates, or a terra raster framed here and map
# points placed in its cells by random_move_gis's code.

# list(values = fitness row by row, frame included; rows, columns, frame
# included; raster = the SpatRaster or NULL; transform, name, no_data).
# With `typed`, a raster backed by a file may come as a band grid (below)
# in place of the values.
.landscape <- function(fitness, typed = TRUE) {
  if (inherits(fitness, "SpatRaster")) return(.raster_landscape(fitness, typed))
  if (is.matrix(fitness) && is.numeric(fitness)) {
    # Row by row: one copy, as integers (4 bytes a cell, read in place by
    # the engine) for an integer matrix, as doubles for a numeric one.
    values <- as.vector(t(fitness))
    # A plain matrix's NA is NoData that would trap the points near it.
    .refuse_no_data(values, nrow(fitness), ncol(fitness))
    return(list(values = values, rows = nrow(fitness), columns = ncol(fitness), raster = NULL))
  }
  .refuse("fitness must be a numeric matrix with its zero frame or a terra SpatRaster")
}

# A raster's values framed: read by the package from the file behind the
# raster when terra holds it unchanged (.file_band), in the band's own type
# with no R vector of the landscape, `values` and `no_data` then the band
# grid (an external pointer); otherwise through terra's values, doubles.
.raster_landscape <- function(r, typed = TRUE) {
  if (terra::nlyr(r) != 1L) {
    .refuse(sprintf("fitness has %d layers; one layer is a landscape", terra::nlyr(r)))
  }
  rows <- terra::nrow(r)
  columns <- terra::ncol(r)
  file <- .file_georef(r)
  transform <- if (is.null(file)) .terra_transform(r) else file$transform
  name <- .raster_name(r)
  band <- if (typed && is.null(file)) .file_band(r) else NULL
  grid <- if (is.null(band)) NULL else .read_band_grid(name, band, transform, rows, columns)
  if (!is.null(grid)) {
    return(list(values = grid, rows = rows + 2, columns = columns + 2, raster = r,
                transform = transform, name = name, no_data = grid))
  }
  cells <- if (is.null(file)) terra::values(r, mat = FALSE) else .rotated_values(file)
  values <- .frame_raster(as.double(cells), rows, columns, transform, name)
  list(values = values, rows = rows + 2, columns = columns + 2, raster = r,
       transform = transform, name = name, no_data = is.na(cells))
}

# The band of the file behind a one-layer raster whose values terra reads
# from that file as it is, or NULL: a raster in memory or computed, one with
# a window, or with a NoData flag or a scale set in R, is read through terra.
.file_band <- function(r) {
  if (terra::inMemory(r) || !terra::hasValues(r) || any(terra::window(r))) return(NULL)
  source <- terra::sources(r, nlyr = TRUE, bands = TRUE)
  if (nrow(source) != 1L || !nzchar(source$source[1]) || !file.exists(source$source[1])) {
    return(NULL)
  }
  if (!is.nan(terra::NAflag(r))) return(NULL)
  scaled <- terra::scoff(r)
  if (scaled[1, 1] != 1 || scaled[1, 2] != 0) return(NULL)
  source$bands[1]
}

.raster_name <- function(r) {
  source <- terra::sources(r)
  if (length(source) == 1L && nzchar(source)) source else "fitness"
}

# GDAL's six coefficients, from terra's extent and resolution, which it
# keeps exactly for a north-up raster.
.terra_transform <- function(r) {
  e <- as.vector(terra::ext(r))
  resolution <- terra::res(r)
  c(e[["xmin"]], resolution[1], 0, e[["ymax"]], 0, -resolution[2])
}

# terra drops a rotation (and reads no values of a rotated file): for a
# raster read whole from a rotated file, the file's own geotransform and
# what is needed to read its band, or NULL.
.file_georef <- function(r) {
  source <- terra::sources(r)
  if (length(source) != 1L || !nzchar(source) || !file.exists(source)) return(NULL)
  info <- paste(terra::describe(source, options = "-json"), collapse = "\n")
  numbers <- function(key) {
    found <- regmatches(info, regexpr(sprintf("\"%s\":\\s*\\[[^]]*\\]", key), info))
    if (length(found) == 0L) return(NULL)
    as.numeric(strsplit(gsub("^[^[]*\\[|\\]$", "", found), ",")[[1]])
  }
  transform <- numbers("geoTransform")
  size <- numbers("size")
  if (length(transform) != 6L || (transform[3] == 0 && transform[5] == 0)) return(NULL)
  own <- .terra_transform(r)
  same_grid <- length(size) == 2L && size[1] == terra::ncol(r) && size[2] == terra::nrow(r) &&
    isTRUE(all.equal(transform[c(1, 2, 4, 6)], own[c(1, 2, 4, 6)]))
  if (!same_grid) return(NULL)
  no_data <- regmatches(info, regexpr("\"noDataValue\":\\s*[^,}\\s]+", info))
  list(transform = transform, source = source, columns = size[1], rows = size[2],
       no_data = if (length(no_data)) sub(".*:\\s*", "", no_data) else NULL)
}

# The first band of a rotated file in cell order, through a VRT that holds
# its pixels without the rotation (GDAL copies them as they are).
.rotated_values <- function(file) {
  vrt <- tempfile(fileext = ".vrt")
  on.exit(unlink(vrt))
  writeLines(c(sprintf('<VRTDataset rasterXSize="%d" rasterYSize="%d">', file$columns, file$rows),
               sprintf("  <GeoTransform>0, 1, 0, %d, 0, -1</GeoTransform>", file$rows),
               '  <VRTRasterBand dataType="Float64" band="1">',
               if (!is.null(file$no_data)) sprintf("    <NoDataValue>%s</NoDataValue>", file$no_data),
               "    <SimpleSource>",
               sprintf('      <SourceFilename relativeToVRT="0">%s</SourceFilename>',
                       normalizePath(file$source)),
               "      <SourceBand>1</SourceBand>",
               "    </SimpleSource>",
               "  </VRTRasterBand>",
               "</VRTDataset>"), vrt)
  terra::values(terra::rast(vrt), mat = FALSE)
}

# Starts as interior coordinates list(x = rows, y = columns), with one
# warning for the points placed on cells of fitness 0.
.starts <- function(starts, land) {
  if (!is.null(land$raster) && !.is_cells(starts)) return(.place_points(starts, land))
  cells <- if (is.data.frame(starts)) as.matrix(starts) else starts
  if (!is.matrix(cells) || !is.numeric(cells) || ncol(cells) != 2L ||
      any(is.na(cells)) || any(cells != floor(cells)) || any(abs(cells) > 2^53)) {
    .refuse("starts must be a two-column matrix of whole numbers, row and col")
  }
  placed <- list(x = as.double(cells[, 1]), y = as.double(cells[, 2]))
  stuck <- .stuck_cells(land$values, land$rows, land$columns, placed$x, placed$y)
  if (nzchar(stuck)) warning(stuck, call. = FALSE)
  placed
}

# A matrix with the columns row and col, as rm_read_starts gives, holds
# cells even beside a raster.
.is_cells <- function(starts) {
  (is.matrix(starts) || is.data.frame(starts)) && identical(colnames(starts), c("row", "col"))
}

.place_points <- function(starts, land) {
  raster_crs <- terra::crs(land$raster)
  # An empty layer is no points, as a matrix of no rows is.
  none <- list(x = numeric(0), y = numeric(0))
  if (inherits(starts, "sf") || inherits(starts, "sfc")) {
    kinds <- unique(as.character(sf::st_geometry_type(starts)))
    if (length(kinds) == 0L) return(none)
    if (!identical(kinds, "POINT")) {
      .refuse(sprintf("starts holds %s, not points", paste(kinds, collapse = " and ")))
    }
    given <- sf::st_coordinates(starts)[, 1:2, drop = FALSE]
    if (!is.na(sf::st_crs(starts))) {
      .check_raster_crs(sf::st_crs(starts)$wkt, raster_crs)
      starts <- sf::st_transform(starts, sf::st_crs(raster_crs))
    }
    at <- sf::st_coordinates(starts)[, 1:2, drop = FALSE]
  } else if (inherits(starts, "SpatVector")) {
    if (nrow(starts) == 0L) return(none)
    if (terra::geomtype(starts) != "points") {
      .refuse(sprintf("starts holds %s, not points", terra::geomtype(starts)))
    }
    given <- terra::crds(starts)
    if (nzchar(terra::crs(starts))) {
      .check_raster_crs(terra::crs(starts), raster_crs)
      starts <- terra::project(starts, raster_crs)
    }
    at <- terra::crds(starts)
  } else if ((is.matrix(starts) || is.data.frame(starts)) && ncol(starts) == 2L) {
    given <- as.matrix(starts)
    if (!is.numeric(given)) .refuse("starts must hold numbers, x and y")
    at <- given
  } else {
    .refuse("starts beside a raster must be map points: a two-column matrix of x and y, ",
            "a terra SpatVector or an sf layer of points")
  }
  placed <- .place_sites(as.double(at[, 1]), as.double(at[, 2]), as.double(given[, 1]),
                         as.double(given[, 2]), land$transform, land$rows - 2,
                         land$columns - 2, land$values, "starts", land$name)
  if (nzchar(placed$warning)) warning(placed$warning, call. = FALSE)
  list(x = as.double(placed$row), y = as.double(placed$col))
}

# Points in a coordinate system need a raster in one, as random_move_gis
# import says.
.check_raster_crs <- function(points_crs, raster_crs) {
  if (nzchar(raster_crs)) return(invisible())
  .refuse(sprintf("starts is in the coordinate system %s, but the raster has none to bring its ",
                  .crs_name(points_crs)), "points into")
}

# "WGS 84 (EPSG:4326)", as random_move_gis names a coordinate system.
.crs_name <- function(wkt) {
  described <- terra::crs(wkt, describe = TRUE)
  name <- if (is.na(described$name)) "unnamed" else described$name
  if (!is.na(described$authority) && !is.na(described$code)) {
    name <- sprintf("%s (%s:%s)", name, described$authority, described$code)
  }
  name
}

# Walks as a data frame: point, move, row, col, and the map coordinates x, y
# of the cell centres beside a raster.
.walk_frame <- function(walks, land) {
  frame <- data.frame(point = walks$point, move = walks$move, row = walks$row, col = walks$col)
  if (!is.null(land) && !is.null(land$raster)) {
    centres <- .cell_centres(frame$row, frame$col, land$transform)
    frame$x <- centres$x
    frame$y <- centres$y
  }
  frame
}
