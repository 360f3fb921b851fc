# rm_connectivity: equal to random_move_density for a seed where the
# program is built, rm_density's walk without mortality, certain death, the
# layers as matrices and rasters, and the patch files' refusals.

example_study <- function() {
  fitness <- rm_read_matrix(example_file("landscape.txt"))
  starts <- rm_read_starts(example_file("starts.txt"))[rep(1:4, 50), ]
  patches <- matrix(0, nrow(fitness), ncol(fitness))
  patches[2:5, 2:7] <- 1
  patches[6:10, 2:7] <- 2
  patches[2:10, 8:10] <- 7
  mortality <- matrix(0, nrow(fitness), ncol(fitness))
  inside <- 2:(nrow(fitness) - 1)
  mortality[inside, 2:(ncol(fitness) - 1)] <- 0.01
  list(fitness = fitness, starts = starts, patches = patches, mortality = mortality)
}

test_that("without mortality the walk is rm_density's, and the table adds up", {
  s <- example_study()
  run <- rm_connectivity(s$fitness, s$starts, 100, 1000, patches = s$patches, seed = 7)
  expect_equal(run$visits, rm_density(s$fitness, s$starts, 100, 1000, seed = 7),
               ignore_attr = TRUE)
  expect_equal(run$alive, nrow(s$starts))
  expect_true(all(run$deaths == 0))
  expect_s3_class(run$links, "data.frame")
  expect_named(run$links, c("source", "destination", "started", "reached", "share",
                            "share_low", "share_high", "arrival_mean", "arrival_median",
                            "arrival_p10", "arrival_p90"))
  expect_gt(nrow(run$links), 0)
  expect_true(all(run$links$reached <= run$links$started))
  expect_true(all(run$links$share_low <= run$links$share & run$links$share <= run$links$share_high))
  expect_equal(attr(run, "seed"), "7")
})

test_that("deaths and survivors account for every point, certain death for all", {
  s <- example_study()
  run <- rm_connectivity(s$fitness, s$starts, 200, 1000, patches = s$patches,
                         mortality = s$mortality, seed = 3)
  expect_equal(run$alive + sum(run$deaths), nrow(s$starts))
  expect_equal(sum(run$final), run$alive)
  doom <- s$mortality
  doom[doom > 0] <- 1
  dead <- rm_connectivity(s$fitness, s$starts, 50, 1000, mortality = doom, seed = 3)
  expect_equal(dead$alive, 0)
  expect_equal(sum(dead$visits), 2 * nrow(s$starts))
  expect_equal(nrow(dead$links), 0)
})

test_that("equals random_move_density for a seed", {
  program <- file.path(Sys.getenv("RM_BUILD_DIR"), "density", "random_move_density")
  skip_if_not(nzchar(Sys.getenv("RM_BUILD_DIR")) && file.exists(program))
  s <- example_study()
  dir <- withr::local_tempdir()
  write_grid <- function(m, path) {
    writeLines(apply(m, 1, function(r) paste(format(r, scientific = FALSE, trim = TRUE),
                                              collapse = " ")), path)
  }
  write_grid(s$patches, file.path(dir, "p.txt"))
  write_grid(s$mortality, file.path(dir, "m.txt"))
  write.table(s$starts, file.path(dir, "s.txt"), row.names = FALSE, col.names = FALSE)
  run <- rm_connectivity(s$fitness, s$starts, 150, 1000, patches = s$patches,
                         mortality = s$mortality, seed = 11)
  status <- system2(program, c("-num_of_point", nrow(s$starts), "-num_of_move", 150,
                               "-shift_size", 1000, "-matrix", example_file("landscape.txt"),
                               "-original_coordinate", file.path(dir, "s.txt"), "-seed", 11,
                               "-patches", file.path(dir, "p.txt"), "-mortality",
                               file.path(dir, "m.txt"), "-out", file.path(dir, "v.txt"),
                               "-deaths", file.path(dir, "d.txt"), "-connectivity",
                               file.path(dir, "c.csv")), stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0)
  expect_equal(run$deaths, unname(as.matrix(read.table(file.path(dir, "d.txt")))),
               ignore_attr = TRUE)
  table <- read.csv(file.path(dir, "c.csv"))
  expect_equal(run$links, table, ignore_attr = TRUE)
})

test_that("layers beside a raster are rasters on its grid or matrices of its cells", {
  skip_if_not_installed("terra")
  land <- terra::rast(nrows = 4, ncols = 6, xmin = 0, xmax = 180, ymin = 0, ymax = 120,
                      crs = "EPSG:32633", vals = 1)
  ids <- matrix(rep(c(1, 1, 0, 0, 2, 2), 4), nrow = 4, byrow = TRUE)
  patches <- terra::rast(land, vals = as.vector(t(ids)))
  starts <- matrix(c(15, 105), ncol = 2)[rep(1, 20), ]
  run <- rm_connectivity(land, starts, 30, 1000, patches = patches, seed = 9)
  expect_s4_class(run$deaths, "SpatRaster")
  expect_equal(names(run$deaths), "deaths")
  same <- rm_connectivity(land, starts, 30, 1000, patches = ids, seed = 9)
  expect_equal(same$links, run$links)
  expect_equal(unique(run$links$source), 1)
  # On another grid each cell takes the layer's cell under its centre, as
  # random_move_gis import -patches takes it: 60 m cells, two a row.
  coarse <- terra::rast(nrows = 2, ncols = 3, xmin = 0, xmax = 180, ymin = 0, ymax = 120,
                        crs = "EPSG:32633", vals = c(1, 0, 2, 3, 0, 4))
  by_coarse <- rm_connectivity(land, starts, 30, 1000, patches = coarse, seed = 9)
  under <- matrix(c(1, 1, 0, 0, 2, 2, 1, 1, 0, 0, 2, 2, 3, 3, 0, 0, 4, 4, 3, 3, 0, 0, 4, 4),
                  nrow = 4, byrow = TRUE)
  expect_equal(by_coarse$links, rm_connectivity(land, starts, 30, 1000, patches = under,
                                                seed = 9)$links)
  # A layer short of the east column: those cells are no patch, and said.
  short <- terra::rast(nrows = 4, ncols = 5, xmin = 0, xmax = 150, ymin = 0, ymax = 120,
                       crs = "EPSG:32633", vals = 1)
  expect_warning(rm_connectivity(land, starts, 3, 1000, patches = short, seed = 1),
                 "4 of 24 cells of fitness have their centre outside patches: no patch there",
                 fixed = TRUE)
  degrees <- terra::rast(nrows = 2, ncols = 3, xmin = 14, xmax = 15, ymin = 41, ymax = 42,
                         crs = "EPSG:4326", vals = 1)
  expect_error(rm_connectivity(land, starts, 3, 1000, patches = degrees),
               paste("patches is in the coordinate system WGS 84 (EPSG:4326), but the landscape",
                     "raster in WGS 84 / UTM zone 33N (EPSG:32633)"),
               fixed = TRUE, class = "rm_bad_input")
})

test_that("bad cells are refused in the patch and mortality files' words", {
  s <- example_study()
  expect_error(
    rm_connectivity(s$fitness, s$starts, 5, 1000, patches = replace(s$patches, 49, 2.5)),
    "is not a patch id: ids are 0 (no patch) or whole numbers from 1 to 2147483647",
    fixed = TRUE, class = "rm_bad_input")
  m <- s$mortality
  m[3, 4] <- 1.5
  expect_error(rm_connectivity(s$fitness, s$starts, 5, 1000, mortality = m),
               "mortality line 3 field 4: \"1.5\" is not a chance: chances lie in [0, 1]",
               fixed = TRUE, class = "rm_bad_input")
  p <- s$patches
  p[3, 4] <- -1
  expect_error(rm_connectivity(s$fitness, s$starts, 5, 1000, patches = p),
               "patches line 3 field 4: \"-1\" is not a patch id", fixed = TRUE,
               class = "rm_bad_input")
  expect_error(rm_connectivity(s$fitness, s$starts, 5, 1000, patches = matrix(0, 3, 3)),
               "patches has 3 rows and 3 columns, but the landscape has 14 and 20", fixed = TRUE,
               class = "rm_bad_input")
})
