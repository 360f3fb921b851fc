# rm_density(exact = TRUE) and final = TRUE: the walk's distribution
# propagated instead of sampled, against a propagation of the walk's slot
# counts and against random_move_density -exact, by its sums and
# on any threads, with the sampling call's refusals and interrupt; and the
# maps of a raster on its grid.

# The walk's law (steps, slot_counts) and the propagation the answers are
# checked against (propagated) are helper-law.R's.

ramp <- function() {
  inside <- matrix(seq_len(42) %% 5, 7, 6, byrow = TRUE)
  framed <- matrix(0, 9, 8)
  framed[2:8, 2:7] <- inside
  framed
}

test_that("the exact answer is the walk's law propagated, float64 and seedless", {
  cases <- list(
    list(ramp(), cbind(row = c(0, 3, 3, 6), col = c(0, 2, 2, 5)), 40, 1000),
    list(ramp(), cbind(row = c(2, 4), col = c(2, 4)), 25, 7),   # directions lost to 7 slots
    list(ramp(), cbind(row = 1, col = 1), 12, 1),               # every move fixed
    list(ramp(), cbind(row = c(5, 0), col = c(1, 5)), 30, 65536),
    list(ramp(), cbind(row = c(0, -1), col = c(4, -1)), 8, 100),  # zero cell, frame: they stay
    list(ramp(), cbind(row = 3, col = 3), 0, 10))                # no moves: the starts once
  for (case in cases) {
    got <- suppressWarnings(rm_density(case[[1]], case[[2]], case[[3]], case[[4]],
                                       exact = TRUE, final = TRUE))
    want <- propagated(case[[1]], case[[2]], case[[3]], case[[4]])
    label <- sprintf("%s moves, shift_size %s", case[[3]], case[[4]])
    expect_named(got, c("visits", "final"))
    for (part in c("visits", "final")) {
      expect_true(is.matrix(got[[part]]) && is.double(got[[part]]), label = label)
      expect_null(attr(got[[part]], "seed"))
      expect_identical(got[[part]] == 0, want[[part]] == 0, label = label)
      expect_equal(without_seed(got[[part]]), want[[part]], tolerance = 1e-12, label = label)
    }
    alone <- suppressWarnings(rm_density(case[[1]], case[[2]], case[[3]], case[[4]],
                                         exact = TRUE))
    expect_identical(alone, got$visits, label = label)
  }
})

test_that("an integer matrix, read in place, gives the same doubles as its values in doubles", {
  fitness <- round(ramp() * 3)
  starts <- cbind(row = c(0, 3, 6), col = c(0, 2, 5))
  as_integers <- fitness
  storage.mode(as_integers) <- "integer"
  expect_identical(rm_density(as_integers, starts, 60, 1000, exact = TRUE, final = TRUE),
                   rm_density(fitness, starts, 60, 1000, exact = TRUE, final = TRUE))
})

test_that("the sums are the points and the visits, to rounding, the same bytes on any threads", {
  fitness <- example_matrix()
  starts <- example_starts()[rep(1:4, 25), ]
  one <- rm_density(fitness, starts, 700, 1000, exact = TRUE, final = TRUE, threads = 1)
  expect_equal(sum(one$visits), 100 * 701, tolerance = 1e-12)
  expect_equal(sum(one$final), 100, tolerance = 1e-12)
  expect_true(all(one$visits >= 0) && all(one$final >= 0))
  for (threads in list(2, 15, NULL)) {
    expect_identical(rm_density(fitness, starts, 700, 1000, exact = TRUE, final = TRUE,
                                threads = threads), one)
  }
})

test_that("the exact answer is random_move_density -exact's, byte for byte", {
  program <- built_program("random_move_density")
  skip_if(!nzchar(program), "random_move_density is not built beside the tests")
  dir <- fixture_dir()
  out <- file.path(dir, c("visits.txt", "final.txt"))
  err <- file.path(dir, "err.txt")
  status <- system2(program, c("-exact", "-num_of_point", "4", "-num_of_move", "500",
                               "-shift_size", "1000", "-matrix", example_file("landscape.txt"),
                               "-original_coordinate", example_file("starts.txt"),
                               "-out", out[1], "-final", out[2]),
                    stdout = FALSE, stderr = err)
  skip_if(any(grepl("not defined: -exact", readLines(err))),
          "random_move_density has no -exact in this build")
  expect_identical(status, 0L)
  made <- rm_density(example_matrix(), example_starts(), 500, 1000, exact = TRUE, final = TRUE)
  # The text files hold each double as the shortest decimal that reads back
  # to it, so reading them gives the very doubles.
  expect_identical(made$visits, rm_read_matrix(out[1]))
  expect_identical(made$final, rm_read_matrix(out[2]))
})

test_that("a seed is refused in the program's words, before the landscape is looked at", {
  refusal <- "flag -seed does not go with -exact: the exact answer draws nothing to seed"
  expect_identical(error_text(rm_density(example_matrix(), example_starts(), 5, 10, seed = 1,
                                         exact = TRUE)), refusal)
  expect_identical(error_text(rm_density("not a landscape", example_starts(), 5, 10, seed = 0,
                                         exact = TRUE)), refusal)
  expect_s3_class(tryCatch(rm_density(example_matrix(), example_starts(), 5, 10, seed = 1,
                                      exact = TRUE), error = identity), "rm_bad_input")
  program <- built_program("random_move_density")
  skip_if(!nzchar(program), "random_move_density is not built beside the tests")
  said <- suppressWarnings(system2(program, c("-exact", "-seed", "1", "-out", tempfile()),
                                   stdout = FALSE, stderr = TRUE))
  skip_if(any(grepl("not defined: -exact", said)), "random_move_density has no -exact")
  expect_identical(said[1], refusal)
})

test_that("the sampling call's refusals hold for the exact one, and exact and final are switches", {
  fitness <- example_matrix()
  starts <- example_starts()
  cases <- list(
    list(quote(rm_density(fitness, starts, 10, 0, exact = TRUE)),
         "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is positive"),
    list(quote(rm_density(fitness, rbind(starts, c(13L, 0L)), 10, 5, exact = TRUE)),
         "starts line 5: start position 13 0 lies outside the grid, whose x runs from -1 to 12 and y from -1 to 18"),
    list(quote(rm_density(fitness, starts, 10, 5, exact = NA)), "exact must be TRUE or FALSE"),
    list(quote(rm_density(fitness, starts, 10, 5, final = "yes")), "final must be TRUE or FALSE"),
    list(quote(rm_density(fitness, starts, 10, 5, exact = c(TRUE, TRUE))),
         "exact must be TRUE or FALSE"))
  for (case in cases) {
    expect_identical(error_text(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("an interrupt stops the propagation as R's own interrupt, and the next one is whole", {
  fitness <- example_matrix()
  starts <- example_starts()
  interrupt_at_check <- get(".interrupt_at_check", asNamespace("randommove"))
  # SIGINT raised at the first look for an interrupt (before the tables), at
  # the second (once they are built) and at the fifth (while two threads
  # take the passes of a propagation that would never end).
  for (check in c(1, 2, 5)) {
    interrupt_at_check(check)
    caught <- tryCatch(rm_density(fitness, starts, 1e15, 1000, exact = TRUE, threads = 2),
                       interrupt = function(e) "interrupted")
    expect_identical(caught, "interrupted")
  }
  interrupt_at_check(0)
  expect_equal(sum(rm_density(fitness, starts, 1e3, 1000, exact = TRUE)), 4 * (1e3 + 1),
               tolerance = 1e-12)
})

test_that("a raster's exact and final maps keep its geometry, NA where it is NA", {
  skip_if_not(has_terra())
  land <- terra::rast(example_file("landscape.tif"))
  sites <- terra::vect(example_file("sites.geojson"))
  made <- rm_density(land, sites, 400, 1000, exact = TRUE, final = TRUE)
  on_matrix <- rm_density(example_matrix(), example_starts(), 400, 1000, exact = TRUE,
                          final = TRUE)
  no_data <- is.na(terra::values(land, mat = FALSE))
  for (part in c("visits", "final")) {
    map <- made[[part]]
    expect_s4_class(map, "SpatRaster")
    expect_identical(names(map), part)
    expect_identical(as.vector(terra::ext(map)), as.vector(terra::ext(land)))
    expect_identical(terra::res(map), terra::res(land))
    expect_identical(terra::crs(map), terra::crs(land))
    expect_null(attr(map, "seed"))
    values <- terra::values(map, mat = FALSE)
    expected <- as.vector(t(on_matrix[[part]][2:13, 2:19]))
    expected[no_data] <- NA_real_
    expect_identical(values, expected)
  }
  expect_equal(sum(terra::values(made$final, mat = FALSE), na.rm = TRUE), 4, tolerance = 1e-12)
})

test_that("exact visits of points on the frame are warned of in whole numbers", {
  skip_if_not(has_terra())
  land <- terra::rast(example_file("landscape.tif"))
  starts <- cbind(row = c(-1L, 0L), col = c(0L, 0L))
  warned <- capture_warnings(rm_density(land, starts, 10, 1000, exact = TRUE))
  expect_true("11 visits on the zero frame lie outside the raster: counted, not written" %in%
                warned)
})

test_that("the sampled final counts are where rm_walk's walks of the same seed end", {
  fitness <- example_matrix()
  starts <- example_starts()[rep(1:4, 30), ]
  made <- rm_density(fitness, starts, 400, 1000, seed = "0x9E3779B97F4A7C15", final = TRUE)
  expect_named(made, c("visits", "final"))
  expect_identical(attr(made$final, "seed"), attr(made$visits, "seed"))
  expect_identical(made$visits, rm_density(fitness, starts, 400, 1000,
                                           seed = "0x9E3779B97F4A7C15"))
  walks <- rm_walk(fitness, starts, 400, 1000, seed = "0x9E3779B97F4A7C15")
  expect_identical(without_seed(made$final), tabulate_walks(walks[walks$move == 400, ], fitness))
  expect_identical(sum(made$final), 120)
  # No moves: every point ends on its start.
  stays <- rm_density(fitness, starts, 0, 1000, seed = 1, final = TRUE)
  expect_identical(stays$final, stays$visits)
})

test_that("a raster's sampled final counts keep its geometry and its seed", {
  skip_if_not(has_terra())
  land <- terra::rast(example_file("landscape.tif"))
  sites <- terra::vect(example_file("sites.geojson"))
  made <- rm_density(land, sites, 400, 1000, seed = 5, final = TRUE)
  on_matrix <- rm_density(example_matrix(), example_starts(), 400, 1000, seed = 5, final = TRUE)
  expect_s4_class(made$final, "SpatRaster")
  expect_identical(names(made$final), "final")
  expect_identical(attr(made$final, "seed"), "5")
  expect_identical(terra::crs(made$final), terra::crs(land))
  values <- terra::values(made$final, mat = FALSE)
  expected <- as.vector(t(on_matrix$final[2:13, 2:19]))
  expected[is.na(terra::values(land, mat = FALSE))] <- NA_real_
  expect_identical(values, expected)
  expect_identical(sum(values, na.rm = TRUE), 4)
})
