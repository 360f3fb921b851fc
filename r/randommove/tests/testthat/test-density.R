# rm_density and rm_walk on matrices: the engine's walk, reproducible by seed,
# equal to random_move_density's, and refusals with the programs' texts.

test_that("visits count each start once and the cell after every move, the same on any thread count", {
  fitness <- example_matrix()
  starts <- example_starts()
  one <- rm_density(fitness, starts, moves = 500, shift_size = 1000, seed = 7, threads = 1)
  expect_identical(dim(one), dim(fitness))
  expect_identical(sum(one), 4 * 501)
  expect_true(all(one[fitness == 0] == 0))
  for (threads in c(2, 4)) {
    expect_identical(rm_density(fitness, starts, 500, 1000, seed = 7, threads = threads), one)
  }
  expect_identical(attr(one, "seed"), "7")
  expect_false(identical(rm_density(fitness, starts, 500, 1000, seed = 8), one))
})

test_that("a run without a seed says its seed, which repeats it", {
  fitness <- example_matrix()
  starts <- example_starts()
  first <- rm_density(fitness, starts, 200, 1000)
  seed <- attr(first, "seed")
  expect_match(seed, "^[0-9]+$")
  expect_identical(rm_density(fitness, starts, 200, 1000, seed = seed), first)
  # Seeds beyond 2^53 come as text, in decimal or hexadecimal.
  expect_identical(rm_density(fitness, starts, 50, 1000, seed = "0xffffffffffffffff"),
                   rm_density(fitness, starts, 50, 1000, seed = "18446744073709551615"))
})

test_that("a point on a cell whose only way is to stay counts every move there", {
  # One cell inside the frame: its eight neighbours are the frame's zeros.
  fitness <- matrix(0, 3, 3)
  fitness[2, 2] <- 5
  visits <- rm_density(fitness, cbind(row = c(0L, 0L), col = c(0L, 0L)), 99, 7, seed = 1)
  expect_identical(without_seed(visits), matrix(c(0, 0, 0, 0, 200, 0, 0, 0, 0), 3, 3))
})

test_that("rm_density equals random_move_density with the same seed", {
  program <- built_program("random_move_density")
  skip_if(!nzchar(program), "random_move_density is not built beside the tests")
  dir <- fixture_dir()
  out <- file.path(dir, "visits.txt")
  status <- system2(program, c("-num_of_point", "4", "-num_of_move", "3000", "-shift_size", "1000",
                               "-matrix", example_file("landscape.txt"),
                               "-original_coordinate", example_file("starts.txt"),
                               "-seed", "0x2545F4914F6CDD1D", "-out", out),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  expect_identical(without_seed(rm_density(example_matrix(), example_starts(), 3000, 1000,
                                           seed = "0x2545F4914F6CDD1D")),
                   rm_read_matrix(out))
})

test_that("rm_walk gives every position, starts as move 0, whose counts are the visits", {
  fitness <- example_matrix()
  starts <- example_starts()
  walks <- rm_walk(fitness, starts, 300, 1000, seed = 11)
  expect_identical(names(walks), c("point", "move", "row", "col"))
  expect_identical(nrow(walks), 4L * 301L)
  expect_identical(walks$move, rep(0:300, 4))
  expect_identical(unname(as.matrix(walks[walks$move == 0, c("row", "col")])), unname(starts))
  # Each move stays or steps to one of the eight neighbours, onto fitness.
  same_point <- walks$point[-1] == walks$point[-nrow(walks)]
  expect_true(all(abs(diff(walks$row))[same_point] <= 1 & abs(diff(walks$col))[same_point] <= 1))
  expect_true(all(fitness[cbind(walks$row + 2, walks$col + 2)] > 0))
  expect_identical(tabulate_walks(walks, fitness),
                   without_seed(rm_density(fitness, starts, 300, 1000, seed = 11)))
})

test_that("bad studies are refused before any walk, with the programs' texts", {
  fitness <- example_matrix()
  starts <- example_starts()
  framed <- fitness
  framed[1, 3] <- 2
  cases <- list(
    list(quote(rm_density(fitness, starts, 10, 0)),
         "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is positive"),
    list(quote(rm_density(fitness, rbind(starts, c(13L, 0L)), 10, 5)),
         "starts line 5: start position 13 0 lies outside the grid, whose x runs from -1 to 12 and y from -1 to 18"),
    list(quote(rm_density(framed, starts, 10, 5)),
         paste0("fitness line 1 field 3: \"2\" is on the border: the matrix needs a zero frame, ",
                "a first and last line and a first and last field of 0")),
    list(quote(rm_density(fitness, starts, 10, 5, seed = "12x")),
         "invalid value \"12x\" for flag -seed: parse error"),
    list(quote(rm_density(fitness, starts, 10, 5, seed = "18446744073709551616")),
         "invalid value \"18446744073709551616\" for flag -seed: value out of range"),
    list(quote(rm_walk(fitness, starts[c(1, 1), ], 2^31, 5)),
         paste0("rm_walk: 2 points of 2147483648 moves make 4294967298 positions, more rows than a ",
                "data frame holds (2147483647); rm_density counts their visits without keeping them")),
    list(quote(rm_density(fitness, starts, 1.5, 5)), "moves must be a whole number of at least 0"),
    list(quote(rm_density(fitness, starts, 10, 2^60)),
         "shift_size must be at most 2^53, the largest whole number an R number holds exactly"),
    # As random_move_density refuses -seed "": no seed is NULL.
    list(quote(rm_density(fitness, starts, 10, 5, seed = "")),
         "invalid value \"\" for flag -seed: parse error"),
    list(quote(rm_density(fitness, cbind(1e300, 0), 1, 5)),
         "starts must be a two-column matrix of whole numbers, row and col"),
    list(quote(rm_density("landscape.txt", starts, 10, 5)),
         "fitness must be a numeric matrix with its zero frame or a terra SpatRaster"))
  for (case in cases) {
    expect_identical(error_text(eval(case[[1]])), case[[2]], label = deparse(case[[1]]))
  }
})

test_that("rm_walk refuses, before it starts, a walk whose positions exceed the memory", {
  meminfo <- if (file.exists("/proc/meminfo")) readLines("/proc/meminfo") else character()
  total <- grep("^MemTotal: *[0-9]+ kB$", meminfo, value = TRUE)
  skip_if(length(total) != 1L, "no MemTotal in /proc/meminfo")
  memory <- as.numeric(sub("^MemTotal: *([0-9]+) kB$", "\\1", total)) * 1024
  # One point of 2^31 - 2 moves: as many rows as a data frame holds, whose
  # four columns and the engine's buffer need 48 GiB.
  moves <- 2^31 - 2
  skip_if(memory >= moves * 8 + (moves + 1) * 16, "this machine holds the walk")
  expect_match(error_text(rm_walk(example_matrix(), example_starts()[1, , drop = FALSE], moves,
                                  1000)),
               paste0("^rm_walk: the positions of 1 point of 2147483646 moves need 48\\.0 GiB, ",
                      "more than the [0-9.]+ [KMGTPE]iB of this machine's memory; rm_density ",
                      "counts their visits without keeping them$"))
})

test_that("an interrupt stops the run as R's own interrupt, and the next run is whole", {
  fitness <- example_matrix()
  starts <- example_starts()
  interrupt_at_check <- get(".interrupt_at_check", asNamespace("randommove"))
  for (run in list(quote(rm_density(fitness, starts, 1e4, 1000, seed = 3)),
                   quote(rm_walk(fitness, starts, 1e4, 1000, seed = 3)))) {
    # The first look for an interrupt finds SIGINT raised, as Ctrl-C does.
    interrupt_at_check(1)
    caught <- tryCatch(eval(run), interrupt = function(e) "interrupted")
    expect_identical(caught, "interrupted")
  }
  expect_identical(sum(rm_density(fitness, starts, 1e4, 1000, seed = 3)), 4 * (1e4 + 1))
})

test_that("a walk that cannot move is warned of once a call, in the programs' words", {
  huge <- matrix(0, 5, 5)
  huge[2:4, 2:4] <- 1e308
  start <- cbind(row = 1L, col = 1L)
  expect_warning(stays <- rm_density(huge, start, 30, 1000, seed = 1),
                 paste0("9 cells of positive fitness beside one of positive fitness can never be ",
                        "left: no slot of -shift_size 1000 leads to a neighbour (the first: ",
                        "fitness line 2 field 2, position 0 0, whose nine values sum past the ",
                        "largest double)"), fixed = TRUE)
  expect_identical(stays[3, 3], 31)
  ones <- matrix(0, 12, 12)
  ones[2:11, 2:11] <- 1
  warned <- capture_warnings(rm_walk(ones, start, 30, 7, seed = 1))
  expect_length(warned, 1)
  expect_match(warned, paste0("^64 of the 100 cells with positive chances \\(64 %\\) lose a ",
                              "direction of positive chance to -shift_size 7: "))
  expect_match(warned, "loses rightBottom and leftBottom)$", fixed = FALSE)
  expect_silent(rm_density(ones, start, 30, 1000, seed = 1))
})

test_that("an integer matrix, read in place as integers, walks as its double copy", {
  set.seed(3)
  fitness <- matrix(0L, 12, 15)
  fitness[2:11, 2:14] <- sample(0:50, 130, replace = TRUE)
  starts <- cbind(c(0, 4, 9), c(0, 6, 12))
  copy <- fitness
  storage.mode(copy) <- "double"
  expect_identical(rm_density(fitness, starts, 500, 1000, seed = 7),
                   rm_density(copy, starts, 500, 1000, seed = 7))
  expect_identical(rm_walk(fitness, starts, 50, 1000, seed = 7),
                   rm_walk(copy, starts, 50, 1000, seed = 7))
  fitness[3, 4] <- NA
  expect_identical(error_text(rm_density(fitness, starts, 10, 10, seed = 1)), paste0(
    "fitness[3, 4] is NA: give NoData cells the fitness 0, or pass a raster, ",
    "whose NoData cells are never entered"))
})
