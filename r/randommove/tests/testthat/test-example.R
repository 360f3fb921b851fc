# examples/density_on_map.R, shipped in inst/examples, run as a user runs it.

test_that("the map example writes the visits on the raster's grid and its figure, and nothing else", {
  skip_if_not(has_terra())
  dir <- fixture_dir()
  script <- system.file("examples", "density_on_map.R", package = "randommove", mustWork = TRUE)
  visits <- file.path(dir, "visits.tif")
  figure <- file.path(dir, "visits.png")
  output <- system2(file.path(R.home("bin"), "Rscript"),
                    c(shQuote(script), shQuote(example_file("landscape.tif")),
                      shQuote(example_file("sites.geojson")), "300", "42", shQuote(visits),
                      shQuote(figure)),
                    stdout = TRUE, stderr = TRUE,
                    env = paste0("R_LIBS=", shQuote(paste(.libPaths(), collapse = ":"))))
  expect_identical(output, sprintf("%s: 12 x 18 cells, 1204 visits, seed 42", visits))
  expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE), c("visits.tif", "visits.png"))
  written <- terra::rast(visits)
  land <- terra::rast(example_file("landscape.tif"))
  expect_identical(as.vector(terra::ext(written)), as.vector(terra::ext(land)))
  expect_identical(terra::crs(written), terra::crs(land))
  expect_identical(terra::values(written, mat = FALSE),
                   terra::values(rm_density(land, terra::vect(example_file("sites.geojson")),
                                            300, 1000, seed = 42), mat = FALSE))
})
