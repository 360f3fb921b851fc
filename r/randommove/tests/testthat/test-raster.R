# rm_density and rm_walk on terra rasters: the raster's geometry kept, NA
# cells never entered, map points placed by random_move_gis's code.

example_raster <- function() terra::rast(example_file("landscape.tif"))

test_that("a raster's visits keep its extent, resolution and CRS, and NA cells stay unvisited", {
  skip_if_not(has_terra())
  land <- example_raster()
  visits <- rm_density(land, example_file("sites.geojson") |> terra::vect(), 400, 1000, seed = 5)
  expect_s4_class(visits, "SpatRaster")
  expect_identical(as.vector(terra::ext(visits)), as.vector(terra::ext(land)))
  expect_identical(terra::res(visits), terra::res(land))
  expect_identical(terra::crs(visits), terra::crs(land))
  expect_identical(names(visits), "visits")
  values <- terra::values(visits, mat = FALSE)
  expect_identical(sum(values, na.rm = TRUE), 4 * 401)
  # The raster's NA cells are NA in the visits too, and only they.
  expect_identical(is.na(values), is.na(terra::values(land, mat = FALSE)))
  # The frame added around the raster is the matrix's: the same walk.
  matrix_visits <- rm_density(example_matrix(), example_starts(), 400, 1000, seed = 5)
  expected <- as.vector(t(matrix_visits[2:13, 2:19]))
  expect_true(all(expected[is.na(values)] == 0))
  expected[is.na(values)] <- NA_real_
  expect_identical(values, expected)
})

test_that("an empty layer of starts is no points, as a matrix of no rows is", {
  skip_if_not(has_terra())
  skip_if_not(has_sf())
  land <- example_raster()
  empty <- sf::st_read(example_file("sites.geojson"), quiet = TRUE)[0, ]
  visits <- rm_density(land, empty, 10, 1000, seed = 1)
  expect_identical(sum(terra::values(visits, mat = FALSE), na.rm = TRUE), 0)
  expect_identical(nrow(rm_walk(land, terra::vect(example_file("sites.geojson"))[0, ], 10, 1000,
                                seed = 1)), 0L)
})

test_that("visits on the frame, which the raster has no cell for, are warned of", {
  skip_if_not(has_terra())
  land <- example_raster()
  starts <- cbind(row = c(-1L, 0L), col = c(0L, 0L))
  # The start that cannot move is warned of too.
  warned <- capture_warnings(visits <- rm_density(land, starts, 10, 1000, seed = 1))
  expect_true("11 visits on the zero frame lie outside the raster: counted, not written" %in%
                warned)
  expect_identical(sum(terra::values(visits, mat = FALSE), na.rm = TRUE), 11)
  expect_silent(rm_density(land, starts[2, , drop = FALSE], 10, 1000, seed = 1))
})

test_that("map points of every kind land on the cells random_move_gis import gives them", {
  skip_if_not(has_terra())
  land <- example_raster()
  sites <- terra::vect(example_file("sites.geojson"))  # longitude and latitude
  expected <- rm_walk(example_matrix(), example_starts(), 0, 1, seed = 1)[, c("row", "col")]
  in_utm <- terra::crds(terra::project(sites, terra::crs(land)))
  kinds <- list(SpatVector = sites, matrix = in_utm,
                cells = rm_read_starts(example_file("starts.txt")))
  if (has_sf()) kinds$sf <- sf::st_read(example_file("sites.geojson"), quiet = TRUE)
  for (kind in names(kinds)) {
    walks <- rm_walk(land, kinds[[kind]], 0, 1, seed = 1)
    expect_identical(walks[, c("row", "col")], expected, label = kind)
  }
  # x and y are the cell centres.
  walks <- rm_walk(land, sites, 2, 1000, seed = 1)
  expect_identical(walks$x, 500000 + (walks$col + 0.5) * 100)
  expect_identical(walks$y, 4650200 - (walks$row + 0.5) * 100)
})

test_that("a point off the raster is refused by name, and one on an NA cell warned of", {
  skip_if_not(has_terra())
  land <- example_raster()
  outside <- rbind(c(500250, 4649650), c(499999, 4649650))
  expect_identical(error_text(rm_density(land, outside, 10, 10, seed = 1)),
                   paste0("starts point 2 at 499999, 4649650 lies outside ",
                          terra::sources(land), ", whose extent is x from 500000 to 501800 ",
                          "and y from 4649000 to 4650200"))
  lonlat <- terra::vect(cbind(14.9, 42), crs = "EPSG:4326")
  expect_match(error_text(rm_density(land, lonlat, 10, 10, seed = 1)),
               paste0("^starts point 1 at 14.9, 42 \\(491[0-9.]+, 4649[0-9.]+ in the raster's ",
                      "coordinate system\\) lies outside"))
  # Row 0 column 9 of the example is the wall's NoData.
  on_wall <- rbind(c(500250, 4649650), c(500950, 4650150))
  expect_warning(visits <- rm_density(land, on_wall, 10, 1000, seed = 1),
                 paste0("^starts point 2 at 500950, 4650150 lies on row 0 column 9, whose ",
                        "fitness is 0: it will never move$"))
  # The point stays on its NoData cell, which the visits keep as NA.
  expect_identical(terra::values(visits, mat = FALSE)[10], NA_real_)
  expect_identical(sum(terra::values(visits, mat = FALSE), na.rm = TRUE), 11)
})

test_that("a rotated raster places points by its own geotransform", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  # The example turned by 30 degrees about its top left corner, as a VRT
  # over the GeoTIFF, whose rotation terra does not keep.
  cos30 <- 100 * cos(pi / 6)
  sin30 <- 100 * sin(pi / 6)
  transform <- c(500000, cos30, sin30, 4650200, sin30, -cos30)
  vrt <- file.path(dir, "rotated.vrt")
  writeLines(c('<VRTDataset rasterXSize="18" rasterYSize="12">',
               sprintf("  <GeoTransform>%s</GeoTransform>",
                       paste(sprintf("%.17g", transform), collapse = ", ")),
               '  <VRTRasterBand dataType="Float64" band="1">',
               "    <NoDataValue>-9999</NoDataValue>",
               "    <SimpleSource>",
               sprintf('      <SourceFilename relativeToVRT="0">%s</SourceFilename>',
                       example_file("landscape.tif")),
               "      <SourceBand>1</SourceBand>",
               "    </SimpleSource>",
               "  </VRTRasterBand>",
               "</VRTDataset>"), vrt)
  land <- suppressWarnings(terra::rast(vrt))
  # The centre of each example start's cell on the turned grid.
  starts <- example_starts()
  r <- starts[, "row"] + 0.5
  c <- starts[, "col"] + 0.5
  points <- cbind(transform[1] + c * transform[2] + r * transform[3],
                  transform[4] + c * transform[5] + r * transform[6])
  walks <- rm_walk(land, points, 0, 1, seed = 1)
  expect_identical(as.matrix(walks[, c("row", "col")]), starts, ignore_attr = TRUE)
  expect_equal(walks$x, points[, 1])
  expect_equal(walks$y, points[, 2])
})

test_that("points that are no points, or in a system the raster lacks, are refused", {
  skip_if_not(has_terra())
  plain <- terra::rast(nrows = 3, ncols = 3, xmin = 0, xmax = 3, ymin = 0, ymax = 3, crs = "",
                       vals = 1)
  sites <- terra::vect(example_file("sites.geojson"))
  expect_identical(error_text(rm_density(plain, sites, 1, 1)),
                   paste0("starts is in the coordinate system WGS 84 (EPSG:4326), but the raster ",
                          "has none to bring its points into"))
  line <- terra::vect("LINESTRING (500100 4649100, 500300 4649300)", crs = "EPSG:32633")
  expect_identical(error_text(rm_density(example_raster(), line, 1, 1)),
                   "starts holds lines, not points")
  if (has_sf()) {
    sf_line <- sf::st_as_sf(line)
    expect_identical(error_text(rm_density(example_raster(), sf_line, 1, 1)),
                     "starts holds LINESTRING, not points")
  }
})

test_that("a raster of several layers or with a negative value is refused", {
  skip_if_not(has_terra())
  land <- example_raster()
  expect_identical(error_text(rm_density(c(land, land), example_starts(), 1, 1)),
                   "fitness has 2 layers; one layer is a landscape")
  bad <- land * 1
  bad[3, 4] <- -1
  expect_identical(error_text(rm_density(bad, example_starts(), 1, 1)),
                   paste0("fitness band 1 row 2 column 3 (map 500350, 4649950): value -1 is ",
                          "refused: a fitness must not be negative"))
})
