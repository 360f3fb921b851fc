# rm_density(mortality = , deaths = ): a chance of death on every cell,
# sampled and exact. The exact answer against a propagation with deaths
# written here on a 3 x 3 landscape and against random_move_density -exact
# -mortality -deaths -final; the sampled one against rm_connectivity without
# patches and the program with the same seed; the layers beside a raster;
# the refusals in the program's words.

# A 3 x 3 interior of odd values with its frame, chances of death on some of
# its cells (one certain), and starts on it, one twice.
tiny <- function() {
  framed <- matrix(0, 5, 5)
  framed[2:4, 2:4] <- rbind(c(1, 3, 2), c(0.5, 4, 1), c(2, 0, 6))
  framed
}
tiny_chances <- function() {
  framed <- matrix(0, 5, 5)
  framed[2:4, 2:4] <- rbind(c(0, 0.1, 0), c(0.25, 0, 1), c(0, 0.5, 0.03125))
  framed
}
tiny_starts <- cbind(row = c(0, 1, 1, 2), col = c(0, 1, 1, 2))


# The example landscape's chances: rising across its interior, to 0.03.
example_chances <- function(fitness) {
  chances <- fitness * 0
  inside <- (nrow(fitness) - 2) * (ncol(fitness) - 2)
  chances[2:(nrow(fitness) - 1), 2:(ncol(fitness) - 1)] <-
    matrix(seq(0, 0.03, length.out = inside), nrow(fitness) - 2, byrow = TRUE)
  chances
}

write_grid <- function(path, grid) {
  writeLines(apply(grid, 1, function(row) paste(sprintf("%.17g", row), collapse = " ")), path)
}

# random_move_density on the example's starts `copies` times over with -out,
# -final and -deaths as text: the three matrices as rm_read_matrix reads them.
program_maps <- function(dir, copies, moves, ...) {
  program <- built_program("random_move_density")
  skip_if(!nzchar(program), "random_move_density is not built beside the tests")
  starts <- example_starts()[rep(1:4, copies), ]
  starts_file <- file.path(dir, "s.txt")
  writeLines(paste(starts[, 1], starts[, 2]), starts_file)
  out <- file.path(dir, c("v.txt", "f.txt", "d.txt"))
  err <- file.path(dir, "err.txt")
  status <- system2(program, c("-num_of_point", nrow(starts), "-num_of_move", moves,
                               "-shift_size", "1000", "-matrix", example_file("landscape.txt"),
                               "-original_coordinate", starts_file, "-out", out[1], "-final",
                               out[2], "-deaths", out[3], ...), stdout = FALSE, stderr = err)
  expect_identical(status, 0L, label = paste(readLines(err), collapse = "\n"))
  list(starts = starts, maps = lapply(out, rm_read_matrix))
}

test_that("the exact answer is the law with deaths propagated", {
  for (case in list(list(0, 1000), list(1, 1000), list(30, 1000), list(25, 7))) {
    label <- sprintf("%s moves, shift_size %s", case[[1]], case[[2]])
    got <- suppressWarnings(rm_density(tiny(), tiny_starts, case[[1]], case[[2]], exact = TRUE,
                                       mortality = tiny_chances(), final = TRUE, deaths = TRUE))
    want <- propagated(tiny(), tiny_starts, case[[1]], case[[2]], tiny_chances())
    expect_named(got, c("visits", "final", "deaths"))
    for (part in names(want)) {
      expect_null(attr(got[[part]], "seed"))
      expect_identical(got[[part]] == 0, want[[part]] == 0, label = label)
      expect_equal(got[[part]], want[[part]], tolerance = 1e-12, label = label)
    }
    expect_equal(sum(got$final) + sum(got$deaths), 4, tolerance = 1e-12)
    # Fewer maps asked for: the same doubles of the others.
    alone <- suppressWarnings(rm_density(tiny(), tiny_starts, case[[1]], case[[2]],
                                         exact = TRUE, mortality = tiny_chances(),
                                         deaths = TRUE))
    expect_named(alone, c("visits", "deaths"))
    expect_identical(alone$deaths, got$deaths)
    expect_identical(suppressWarnings(rm_density(tiny(), tiny_starts, case[[1]], case[[2]],
                                                 exact = TRUE, mortality = tiny_chances())),
                     got$visits)
  }
})

test_that("the exact answer is random_move_density -exact -mortality's, on any threads", {
  dir <- fixture_dir()
  fitness <- example_matrix()
  chances <- example_chances(fitness)
  write_grid(file.path(dir, "m.txt"), chances)
  run <- program_maps(dir, 40, 300, "-exact", "-mortality", file.path(dir, "m.txt"))
  for (threads in list(1, 3, NULL)) {
    made <- rm_density(fitness, run$starts, 300, 1000, exact = TRUE, mortality = chances,
                       final = TRUE, deaths = TRUE, threads = threads)
    expect_identical(unname(made), run$maps)
  }
  # Without mortality nobody dies, in the program as here.
  plain <- program_maps(dir, 40, 300, "-exact")
  made <- rm_density(fitness, plain$starts, 300, 1000, exact = TRUE, final = TRUE,
                     deaths = TRUE)
  expect_identical(unname(made), plain$maps)
  expect_true(all(made$deaths == 0))
})

test_that("sampled with a seed, it is rm_connectivity's walk and the program's", {
  dir <- fixture_dir()
  fitness <- example_matrix()
  chances <- example_chances(fitness)
  write_grid(file.path(dir, "m.txt"), chances)
  run <- program_maps(dir, 40, 100, "-seed", "77", "-mortality", file.path(dir, "m.txt"))
  made <- rm_density(fitness, run$starts, 100, 1000, seed = 77, mortality = chances,
                     final = TRUE, deaths = TRUE, threads = 2)
  walked <- rm_connectivity(fitness, run$starts, 100, 1000, mortality = chances, seed = 77)
  for (k in 1:3) {
    part <- names(made)[k]
    expect_identical(attr(made[[part]], "seed"), "77")
    expect_identical(without_seed(made[[part]]), run$maps[[k]], label = part)
    expect_identical(without_seed(made[[part]]), walked[[part]], label = part)
  }
  expect_true(sum(made$deaths) > 0 && sum(made$final) > 0)
  expect_identical(sum(made$deaths) + sum(made$final), 160)
  # deaths = TRUE without mortality: rm_density's walk, nobody dead.
  alive <- rm_density(fitness, run$starts, 100, 1000, seed = 77, deaths = TRUE)
  expect_identical(alive$visits, rm_density(fitness, run$starts, 100, 1000, seed = 77))
  expect_true(all(alive$deaths == 0))
})

test_that("a raster's mortality is a SpatRaster on its grid or a matrix of its cells", {
  skip_if_not(has_terra())
  land <- terra::rast(nrows = 4, ncols = 6, xmin = 0, xmax = 180, ymin = 0, ymax = 120,
                      crs = "EPSG:32633", vals = seq(0.5, 2, length.out = 24))
  land[1, 4] <- NA
  own <- matrix(rep(c(0, 0.02, 0.05, 0, 0.1, 0.01), each = 4), 4, 6)
  layer <- terra::rast(land, vals = as.vector(t(own)))
  starts <- cbind(row = rep(0:2, 8), col = rep(0:5, 4))
  for (exact in c(TRUE, FALSE)) {
    seed <- if (exact) NULL else 8
    made <- suppressWarnings(rm_density(land, starts, 30, 1000, seed = seed, exact = exact,
                                        mortality = layer, final = TRUE, deaths = TRUE))
    same <- suppressWarnings(rm_density(land, starts, 30, 1000, seed = seed, exact = exact,
                                        mortality = own, final = TRUE, deaths = TRUE))
    for (part in c("visits", "final", "deaths")) {
      map <- made[[part]]
      expect_s4_class(map, "SpatRaster")
      expect_identical(names(map), part)
      expect_identical(as.vector(terra::ext(map)), as.vector(terra::ext(land)))
      expect_identical(terra::crs(map), terra::crs(land))
      values <- terra::values(map, mat = FALSE)
      expect_true(is.na(values[4]))
      expect_identical(values, terra::values(same[[part]], mat = FALSE))
    }
    expect_true(sum(terra::values(made$deaths, mat = FALSE), na.rm = TRUE) > 0)
  }
})

test_that("a bad chance is refused in the mortality file's words, sampled and exact", {
  program <- built_program("random_move_density")
  dir <- fixture_dir()
  fitness <- example_matrix()
  for (case in list(list(1.5, "1.5"), list(-0.25, "-0.25"), list(NaN, "nan"), list(NA, "nan"))) {
    chances <- example_chances(fitness)
    chances[3, 4] <- case[[1]]
    said <- sprintf('mortality line 3 field 4: "%s" is not a chance: chances lie in [0, 1]',
                    case[[2]])
    for (exact in c(TRUE, FALSE)) {
      seed <- if (exact) NULL else 1
      expect_identical(error_text(rm_density(fitness, example_starts(), 5, 1000, seed = seed,
                                             exact = exact, mortality = chances,
                                             deaths = TRUE)), said)
    }
    if (nzchar(program) && !is.na(case[[1]])) {
      path <- file.path(dir, "m.txt")
      write_grid(path, chances)
      lines <- readLines(path)
      lines[3] <- sub(sprintf("%.17g", case[[1]]), case[[2]], lines[3], fixed = TRUE)
      writeLines(lines, path)
      err <- suppressWarnings(system2(program, c(
        "-exact", "-num_of_point", "4", "-num_of_move", "5", "-shift_size", "1000", "-matrix",
        example_file("landscape.txt"), "-original_coordinate", example_file("starts.txt"),
        "-out", file.path(dir, "v.txt"), "-mortality", path), stdout = FALSE, stderr = TRUE))
      fatal <- grep(" line 3 field 4: ", err, value = TRUE, fixed = TRUE)
      expect_identical(sub("^\\S+ \\S+ ", "", fatal), sub("mortality", path, said, fixed = TRUE))
    }
  }
  cases <- list(
    list(quote(rm_density(fitness, example_starts(), 5, 10, exact = TRUE,
                          mortality = matrix(0, 3, 3))),
         "mortality has 3 rows and 3 columns, but the landscape has 14 and 20"),
    list(quote(rm_density(fitness, example_starts(), 5, 10, mortality = "chances")),
         "mortality must be a numeric matrix or a terra SpatRaster"),
    list(quote(rm_density(fitness, example_starts(), 5, 10, deaths = NA)),
         "deaths must be TRUE or FALSE"),
    list(quote(rm_density(fitness, example_starts(), 5, 10, exact = TRUE, seed = 1,
                          mortality = example_chances(fitness), deaths = TRUE)),
         "flag -seed does not go with -exact: the exact answer draws nothing to seed"))
  for (case in cases) {
    expect_identical(error_text(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("an interrupt stops a walk or a propagation with deaths as R's own interrupt", {
  fitness <- example_matrix()
  interrupt_at_check <- get(".interrupt_at_check", asNamespace("randommove"))
  for (exact in c(TRUE, FALSE)) {
    for (check in c(1, 3)) {
      interrupt_at_check(check)
      caught <- tryCatch(rm_density(fitness, example_starts(), 1e15, 1000, exact = exact,
                                    seed = if (exact) NULL else 1,
                                    mortality = example_chances(fitness) / 100, deaths = TRUE,
                                    threads = 2),
                         interrupt = function(e) "interrupted")
      expect_identical(caught, "interrupted", label = sprintf("exact %s, check %d", exact, check))
    }
  }
  interrupt_at_check(0)
  expect_named(rm_density(fitness, example_starts(), 10, 1000, exact = TRUE,
                          mortality = example_chances(fitness), deaths = TRUE),
               c("visits", "deaths"))
})
