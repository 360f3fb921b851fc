# A raster backed by a file is read by the package from the file, in the
# band's own type; any other raster through terra's values. Both routes give
# the same results, warnings and refusals.

# A GeoTIFF of `type` (terra's name) on a 9 x 11 grid with NoData cells, a
# zero and a wall; its layer, the file's band `band` of `bands`.
typed_tif <- function(dir, type, bands = 1, band = 1) {
  values <- rep(c(1, 3, 7, 20, 100, 2, 5), length.out = 99)
  if (type %in% c("FLT4S", "FLT8S")) values <- values + 0.25
  values[c(5, 17, 60)] <- NA
  values[40] <- 0
  values[c(46, 57, 68)] <- NA  # part of a wall
  land <- terra::rast(nrows = 9, ncols = 11, xmin = 500000, xmax = 501100, ymin = 4649100,
                      ymax = 4650000, crs = "EPSG:32633", nlyrs = bands)
  terra::values(land) <- rep(values, bands) * rep(seq_len(bands), each = 99)
  path <- file.path(dir, paste0(type, bands, ".tif"))
  flag <- if (type == "INT1U") 255 else -99
  terra::writeRaster(land, path, datatype = type, NAflag = flag, overwrite = TRUE)
  terra::rast(path)[[band]]
}

# `expr` evaluated with every raster read through terra's values, the route
# of a raster in memory.
through_terra <- function(expr) {
  saved <- get(".file_band", asNamespace("randommove"))
  utils::assignInNamespace(".file_band", function(r) NULL, "randommove")
  on.exit(utils::assignInNamespace(".file_band", saved, "randommove"))
  expr
}

route_of <- function(r) {
  values <- randommove:::.landscape(r)$values
  if (typeof(values) == "externalptr") randommove:::.band_grid_type(values) else typeof(values)
}

test_that("float32, integer and float64 rasters from a file give the in-memory route's results", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  kinds <- list(c("FLT4S", "float32"), c("INT2S", "int16"), c("INT4S", "int32"),
                c("FLT8S", "float64"), c("INT1U", "uint8"), c("INT2U", "uint16"))
  starts <- cbind(row = c(0L, 4L, 8L, 2L), col = c(0L, 5L, 10L, 6L))
  for (kind in kinds) {
    from_file <- typed_tif(dir, kind[1])
    expect_identical(route_of(from_file), kind[2], label = kind[1])
    expect_identical(through_terra(route_of(from_file)), "double", label = kind[1])
    run <- function(r) {
      list(density = rm_density(r, starts, 300, 100000, seed = 3, final = TRUE),
           exact = rm_density(r, starts, 30, 100000, exact = TRUE),
           walk = rm_walk(r, starts, 50, 100000, seed = 4),
           fates = rm_connectivity(r, starts, 200, 100000, mortality = matrix(0.01, 9, 11),
                                   seed = 5))
    }
    file_run <- run(from_file)
    memory_run <- through_terra(run(from_file))
    for (part in c("visits", "final")) {
      expect_identical(terra::values(file_run$density[[part]]),
                       terra::values(memory_run$density[[part]]), label = paste(kind[1], part))
    }
    expect_identical(terra::values(file_run$exact), terra::values(memory_run$exact),
                     label = kind[1])
    expect_identical(file_run$walk, memory_run$walk, label = kind[1])
    for (part in c("visits", "deaths", "final")) {
      expect_identical(terra::values(file_run$fates[[part]]),
                       terra::values(memory_run$fates[[part]]), label = paste(kind[1], part))
    }
    expect_identical(file_run$fates$links, memory_run$fates$links, label = kind[1])
    # NoData stays NoData in the visits, and only it.
    expect_identical(is.na(terra::values(file_run$density$visits, mat = FALSE)),
                     is.na(terra::values(from_file, mat = FALSE)), label = kind[1])
  }
})

test_that("the same warnings and refusals come from both routes", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  from_file <- typed_tif(dir, "FLT4S")
  # A map point on a NoData cell, a cell start on one, and one on the frame.
  on_no_data <- terra::xyFromCell(from_file, 5)
  cells <- cbind(row = c(0L, -1L), col = c(4L, 0L))
  warnings_of <- function() {
    c(capture_warnings(rm_density(from_file, on_no_data, 10, 1000, seed = 1)),
      capture_warnings(rm_density(from_file, cells, 10, 1000, seed = 1)))
  }
  warned <- warnings_of()
  expect_length(warned, 3)
  expect_match(warned[1], "whose fitness is 0")
  expect_match(warned[3], "visits on the zero frame lie outside the raster")
  expect_identical(warned, through_terra(warnings_of()))
  # A negative value, refused in the import's words by either route.
  negative <- terra::rast(from_file)
  terra::values(negative) <- c(rep(1, 30), -2, rep(1, 68))
  path <- file.path(dir, "negative.tif")
  terra::writeRaster(negative, path, datatype = "FLT4S")
  refused <- error_text(rm_density(terra::rast(path), cbind(row = 1L, col = 1L), 10, 10))
  expect_identical(refused, paste0(terra::sources(terra::rast(path)), " band 1 row 2 column 8 ",
                                   "(map 500850, 4649750): value -2 is refused: a fitness must ",
                                   "not be negative"))
  expect_identical(through_terra(error_text(rm_density(terra::rast(path), cbind(row = 1L, col = 1L),
                                                       10, 10))), refused)
})

test_that("a chosen layer of a file of several bands is read from its own band", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  second <- typed_tif(dir, "INT2S", bands = 3, band = 2)
  expect_identical(route_of(second), "int16")
  starts <- cbind(row = c(1L, 6L), col = c(2L, 9L))
  expect_identical(terra::values(rm_density(second, starts, 200, 1000, seed = 8)),
                   through_terra(terra::values(rm_density(second, starts, 200, 1000, seed = 8))))
})

test_that("a raster whose values terra changes from the file's is read through terra", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  base <- typed_tif(dir, "INT2S")
  # Each from the file afresh: terra's setters change the object they are
  # given in place, copies of it too.
  path <- terra::sources(base)
  flagged <- terra::rast(path)
  terra::NAflag(flagged) <- 3  # cells of 3 become NA in R, not in the file
  scaled <- terra::rast(path)
  terra::scoff(scaled) <- cbind(2, 0)
  windowed <- terra::rast(path)
  terra::window(windowed) <- terra::ext(500200, 500800, 4649300, 4649900)
  computed <- base * 2
  starts <- cbind(row = 1L, col = 1L)
  for (changed in list(flagged, scaled, windowed, computed)) {
    expect_identical(route_of(changed), "double")
  }
  # Read through terra, the flag's cells are NoData.
  visits <- terra::values(rm_density(flagged, starts, 100, 1000, seed = 2), mat = FALSE)
  expect_identical(is.na(visits), is.na(terra::values(flagged, mat = FALSE)))
  expect_true(any(is.na(visits) & !is.na(terra::values(base, mat = FALSE))))
})
