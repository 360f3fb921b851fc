# What the package makes of NoData and of starts that cannot move, in the
# Python module's words; and rm_random_starts, the draw random_move_gis
# import -random_points makes for the same seed.

framed_ones <- function(rows, columns) {
  m <- matrix(0, rows + 2, columns + 2)
  m[2:(rows + 1), 2:(columns + 1)] <- 1
  m
}

test_that("an NA or NaN in a plain matrix is refused by its first cell, as R indexes it", {
  for (case in list(list(cell = c(3, 4), value = NA_real_, word = "NA"),
                    list(cell = c(2, 2), value = NaN, word = "NaN"))) {
    fitness <- framed_ones(4, 5)
    fitness[case$cell[1], case$cell[2]] <- case$value
    fitness[5, 6] <- NA  # a later one
    for (call in list(function() rm_density(fitness, cbind(0, 0), 10, 10, seed = 1),
                      function() rm_walk(fitness, cbind(0, 0), 10, 10, seed = 1),
                      function() rm_random_starts(fitness, 3, seed = 1))) {
      expect_identical(error_text(call()), sprintf(
        paste0("fitness[%d, %d] is %s: give NoData cells the fitness 0, or pass a raster, ",
               "whose NoData cells are never entered"), case$cell[1], case$cell[2], case$word))
    }
  }
})

test_that("starts that cannot move give one warning a call, and the walk is the same", {
  fitness <- framed_ones(4, 5)
  fitness[4, 4] <- 0  # interior row 2 column 2
  cases <- list(
    list(starts = rbind(c(0, 0), c(1, 1)), text = NULL),
    list(starts = rbind(c(0, 0), c(0, 5), c(1, 1)),
         text = "point 1 starts on row 0 column 5, on the zero frame: it will never move"),
    list(starts = rbind(c(1, 1), c(2, 2), c(0, 0), c(2, 2), c(-1, 2)),
         text = paste0("point 1 starts on row 2 column 2, whose fitness is 0: it will never ",
                       "move, nor will 2 other starts on cells of fitness 0")))
  for (case in cases) {
    for (walk in list(rm_density, rm_walk)) {
      texts <- character()
      # Slots fine enough that only the starts are warned of.
      result <- withCallingHandlers(walk(fitness, case$starts, 20, 1000, seed = 3),
                                    warning = function(w) {
                                      texts <<- c(texts, conditionMessage(w))
                                      invokeRestart("muffleWarning")
                                    })
      expect_identical(texts, if (is.null(case$text)) character() else case$text)
      expect_identical(result, suppressWarnings(walk(fitness, case$starts, 20, 1000, seed = 3)))
    }
  }
})

test_that("rm_random_starts draws only cells of positive fitness, each about equally often", {
  fitness <- example_matrix()
  draws <- 40000
  for (weights in list(NULL, "fitness")) {
    starts <- rm_random_starts(fitness, draws, seed = 99, weights = weights)
    expect_identical(colnames(starts), c("row", "col"))
    expect_identical(attr(starts, "seed"), "99")
    counts <- matrix(0, nrow(fitness), ncol(fitness))
    for (k in seq_len(nrow(starts))) {
      counts[starts[k, 1] + 2, starts[k, 2] + 2] <- counts[starts[k, 1] + 2, starts[k, 2] + 2] + 1
    }
    expect_true(all(counts[fitness == 0] == 0))
    chances <- if (is.null(weights)) (fitness > 0) / sum(fitness > 0) else fitness / sum(fitness)
    expected <- draws * chances
    expect_true(all(abs(counts - expected) <= 6 * sqrt(expected * (1 - chances)) + 1e-9))
  }
  first <- rm_random_starts(fitness, 20)
  expect_identical(rm_random_starts(fitness, 20, seed = attr(first, "seed")), first)
  expect_identical(error_text(rm_random_starts(matrix(0, 3, 3), 2, seed = 1)),
                   "the landscape has no cell of positive fitness to draw starts from")
  expect_identical(error_text(rm_random_starts(fitness, 2, seed = 1, weights = matrix(1, 2, 2))),
                   "weights must have the shape of fitness, 14 x 20, not 2 x 2")
  expect_identical(nrow(rm_random_starts(fitness, 0, seed = 1)), 0L)
})

test_that("rm_random_starts gives random_move_gis import -random_points' starts for a seed", {
  skip_if_not(has_terra())
  gis <- built_program("random_move_gis")
  skip_if(!nzchar(gis), "random_move_gis is not built (RM_BUILD_DIR)")
  dir <- fixture_dir()
  status <- system2(gis, c("import", "-raster", example_file("landscape.tif"), "-matrix",
                           file.path(dir, "m.txt"), "-random_points", "300", "-seed", "1234567",
                           "-original_coordinate", file.path(dir, "s.txt")),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  from_program <- rm_read_starts(file.path(dir, "s.txt"))
  for (fitness in list(example_matrix(), terra::rast(example_file("landscape.tif")))) {
    drawn <- rm_random_starts(fitness, 300, seed = 1234567)
    expect_identical(without_seed(unname(drawn)), unname(from_program))
  }
  # Beside a raster the drawn cells are starts as they are (columns row, col).
  land <- terra::rast(example_file("landscape.tif"))
  starts <- rm_random_starts(land, 5, seed = 8)
  expect_identical(sum(terra::values(rm_density(land, starts, 10, 1000, seed = 1)), na.rm = TRUE),
                   5 * 11)
})
