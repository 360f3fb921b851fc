# The readers give the programs' values and refuse what the programs refuse,
# with the same texts.

test_that("rm_read_matrix gives every value, frame included, whatever the line ends", {
  dir <- fixture_dir()
  expected <- matrix(c(0, 0, 0, 0, 0,
                       0, 0.5, 10, -2, 0,
                       0, 0, 0, 0, 0), nrow = 3, byrow = TRUE)
  for (line_end in c("\n", "\r\n")) {
    lines <- c("0 0 0 0 0", "0 0x1p-1 1_0 -2e0 0", "0 0 0 0 0")
    path <- write_fixture(dir, "m.txt", paste0(lines, line_end, collapse = ""))
    expect_identical(rm_read_matrix(path), expected)
  }
  expect_identical(dim(rm_read_matrix(write_fixture(dir, "empty.txt", ""))), c(0L, 0L))
})

test_that("rm_read_matrix refuses what random_move refuses, with its text", {
  dir <- fixture_dir()
  cases <- list(
    list("bad.txt", "0 0 0\n0 x 0\n", "%s line 2 field 2: parsing \"x\": invalid syntax"),
    list("space.txt", "0 0\n0  0\n", "%s line 2 field 2: parsing \"\": invalid syntax"),
    list("big.txt", "0 1e400 0\n", "%s line 1 field 2: parsing \"1e400\": value out of range"),
    list("uneven.txt", "0 0 0\n0 0\n", "%s line 2: 2 fields, but line 1 has 3 fields"),
    list("bom.txt", "\ufeff0 0\n", "%s line 1 field 1: parsing \"\\ufeff0\": invalid syntax"))
  for (case in cases) {
    path <- write_fixture(dir, case[[1]], case[[2]])
    expect_identical(error_text(rm_read_matrix(path)), sprintf(case[[3]], path), label = case[[1]])
  }
  missing <- file.path(dir, "none.txt")
  expect_identical(error_text(rm_read_matrix(missing)),
                   paste0("open ", missing, ": No such file or directory"))
  expect_identical(error_text(rm_read_matrix(dir)), paste0("read ", dir, ": Is a directory"))
})

test_that("rm_read_starts gives rows and columns as integers, and refuses malformed lines", {
  dir <- fixture_dir()
  path <- write_fixture(dir, "s.txt", "0 0\r\n007 3 9\n-1 -1\n")
  expect_identical(rm_read_starts(path),
                   matrix(c(0L, 7L, -1L, 0L, 3L, -1L), ncol = 2,
                          dimnames = list(NULL, c("row", "col"))))
  cases <- list(
    list("one.txt", "1 2\n5\n", paste0("%s line 2: a start position needs two fields, row and ",
                                        "column, separated by a space; found \"5\"")),
    list("blank.txt", "1 2\n\n", paste0("%s line 2: a start position needs two fields, row ",
                                         "and column, separated by a space; found an empty line")),
    list("frac.txt", "1 2.5\n", "%s line 1 field 2: parsing \"2.5\": invalid syntax"),
    list("hex.txt", "0x1 2\n", "%s line 1 field 1: parsing \"0x1\": invalid syntax"),
    list("huge.txt", "1 99999999999\n",
         "%s line 1: column 99999999999 is beyond the range of R's integers"))
  for (case in cases) {
    path <- write_fixture(dir, case[[1]], case[[2]])
    expect_identical(error_text(rm_read_starts(path)), sprintf(case[[3]], path), label = case[[1]])
  }
})

test_that("rm_read_trajectories reads a run's files in order of their point number", {
  dir <- fixture_dir()
  write_fixture(dir, "p0.txt", "0,0\n0,1\n")
  write_fixture(dir, "p10.txt", "2,3\n")
  write_fixture(dir, "p2.txt", "-1,4\r\n")
  write_fixture(dir, "p02.txt", "9,9\n")  # no file of a run: not read
  # Files that skip a number are read, and said: they are not all one run's.
  expect_warning(walks <- rm_read_trajectories(dir),
                 sprintf(paste0("%s has no p1.txt, p3.txt, p4.txt or 5 others, though it holds ",
                                "p0.txt to p10.txt: a run writes every file from p0.txt to its ",
                                "last, so some of its files are missing"), dir), fixed = TRUE)
  expect_identical(walks,
                   data.frame(point = c(0L, 0L, 2L, 10L), move = c(1L, 2L, 1L, 1L),
                              row = c(0L, 0L, -1L, 2L), col = c(0L, 1L, 4L, 3L)))
  expect_identical(nrow(rm_read_trajectories(dir, num_of_point = 1)), 2L)
})

test_that("rm_read_trajectories refuses a missing file, a bad line and a position off the grid", {
  dir <- fixture_dir()
  write_fixture(dir, "p0.txt", "0,0\n1;2\n")
  write_fixture(dir, "p1.txt", "0,0\n3,0\n")
  expect_identical(error_text(rm_read_trajectories(dir, num_of_point = 3)),
                   sprintf("open %s/p2.txt: No such file or directory: a run of 3 points writes %s",
                           dir, "p0.txt to p2.txt"))
  expect_identical(error_text(rm_read_trajectories(dir)),
                   sprintf("%s/p0.txt line 2: \"1;2\" is not a position \"x,y\" of two decimal %s",
                           dir, "integers"))
  write_fixture(dir, "p0.txt", "0,0\n")
  fitness <- matrix(0, nrow = 4, ncol = 3)
  expect_identical(error_text(rm_read_trajectories(dir, fitness = fitness)),
                   sprintf("%s/p1.txt line 2: position \"3,0\" lies outside the grid, whose x %s",
                           dir, "runs from -1 to 2 and y from -1 to 1"))
})

test_that("rm_read_trajectories refuses a run's missing file in random_move_plot's words", {
  program <- built_program("random_move_plot")
  skip_if(!nzchar(program), "random_move_plot is not built beside the tests")
  dir <- fixture_dir()
  write_fixture(dir, "p0.txt", "0,0\n")
  write_fixture(dir, "p1.txt", "0,1\n")
  matrix <- write_fixture(dir, "m.txt", "0 0 0 0\n0 1 1 0\n0 1 1 0\n0 0 0 0\n")
  starts <- write_fixture(dir, "s.txt", "0 0\n0 1\n1 1\n")
  withr::local_dir(dir)
  plotted <- suppressWarnings(system2(program, c("-matrix", matrix, "-original_coordinate", starts,
                                                 "-num_of_point", "3", "-density", "d.txt",
                                                 "-out", "w.png"),
                                      stdout = FALSE, stderr = TRUE))
  expect_identical(attr(plotted, "status"), 1L)
  # The fatal stop's one line: local date and time, then the error's text.
  expect_length(plotted, 1L)
  expected <- sub("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ", "", plotted[[1]])
  expect_identical(expected, paste0("open p2.txt: No such file or directory: ",
                                    "a run of 3 points writes p0.txt to p2.txt"))
  expect_identical(error_text(rm_read_trajectories(num_of_point = 3)), expected)
})

# A landscape of uneven chances, so that expected visits are no whole numbers.
uneven_study <- function(dir) {
  list(matrix = write_fixture(dir, "m.txt", paste0(
         "0 0 0 0 0 0\n0 1 0 2 7 0\n0 9 3 1e-300 4 0\n0 2 5 1 5 0\n0 1 1 3 1 0\n",
         "0 0 0 0 0 0\n")),
       starts = write_fixture(dir, "s.txt", "0 0\n1 1\n2 3\n3 2\n"))
}

test_that("rm_read_visits gives what random_move_density wrote: counts, and -exact's doubles", {
  program <- built_program("random_move_density")
  skip_if(!nzchar(program), "random_move_density is not built beside the tests")
  dir <- fixture_dir()
  study <- uneven_study(dir)
  fitness <- rm_read_matrix(study$matrix)
  starts <- rm_read_starts(study$starts)
  # The 1e-300 cell loses a direction to rounding, which both calls warn of.
  sampled <- suppressWarnings(rm_density(fitness, starts, 60, 1000, seed = 7, final = TRUE))
  exact <- suppressWarnings(rm_density(fitness, starts, 60, 1000, exact = TRUE, final = TRUE))
  expect_true(any(exact$final != floor(exact$final)))
  cases <- list(list(c("-seed", "7"), "v.npy", "f.txt", sampled),
                list(c("-seed", "7"), "v.txt", "f.npy", sampled),
                list("-exact", "e.npy", "g.txt", exact),
                list("-exact", "e.txt", "g.npy", exact))
  for (case in cases) {
    out <- file.path(dir, case[[2]])
    final <- file.path(dir, case[[3]])
    status <- system2(program, c(case[[1]], "-num_of_point", "4", "-num_of_move", "60",
                                 "-shift_size", "1000", "-matrix", study$matrix,
                                 "-original_coordinate", study$starts, "-out", out,
                                 "-final", final), stdout = FALSE, stderr = FALSE)
    expect_identical(status, 0L)
    expect_identical(rm_read_visits(out), without_seed(case[[4]]$visits), label = case[[2]])
    expect_identical(rm_read_visits(final), without_seed(case[[4]]$final), label = case[[3]])
  }
})

# The bytes of a .npy file: its header for `descr` and `shape`, then `data`.
npy_bytes <- function(descr, shape, data, fortran = FALSE) {
  dict <- sprintf("{'descr': '%s', 'fortran_order': %s, 'shape': (%s), }", descr,
                  if (fortran) "True" else "False",
                  paste0(paste(shape, collapse = ", "), if (length(shape) == 1) "," else ""))
  header <- paste0(dict, strrep(" ", 63 - (10 + nchar(dict)) %% 64), "\n")
  c(as.raw(c(0x93)), charToRaw("NUMPY"), as.raw(c(1, 0)),
    writeBin(nchar(header), raw(), size = 2, endian = "little"), charToRaw(header), data)
}

test_that("rm_read_visits reads counts up to 2^53 and refuses any beyond, naming the cell", {
  dir <- fixture_dir()
  path <- write_fixture(dir, "v.txt", "0 9007199254740992\n0 0.5\n")
  expect_identical(rm_read_visits(path), matrix(c(0, 0, 2^53, 0.5), 2, 2))  # values: as read
  path <- write_fixture(dir, "w.txt", "0 9007199254740992\n3 0\n")
  expect_identical(rm_read_visits(path), matrix(c(0, 3, 2^53, 0), 2, 2))
  # 2^53 + 1 as a little-endian uint64 in a .npy, beside zeros.
  above <- as.raw(c(1, 0, 0, 0, 0, 0, 0x20, 0))
  path <- file.path(dir, "v.npy")
  writeBin(npy_bytes("<u8", c(2, 3), c(as.raw(rep(0, 8 * 5)), above)), path)
  expect_identical(error_text(rm_read_visits(path)), paste0(
    path, ": the count 9007199254740993 in row 2, column 3 is more than 2^53, the largest ",
    "whole number an R number holds exactly"))
  expect_s3_class(tryCatch(rm_read_visits(path), error = identity), "rm_bad_input")
})

test_that("rm_read_visits refuses a bad file in random_move_gis export's words", {
  dir <- fixture_dir()
  zeros <- as.raw(rep(0, 8 * 6))
  cases <- list(
    list("bad.txt", charToRaw("0 0 0\n0 x 0\n")),
    list("uneven.txt", charToRaw("0 0 0\n0 0\n")),
    list("float32.npy", npy_bytes("<f4", c(2, 3), as.raw(rep(0, 4 * 6)))),
    list("big.npy", npy_bytes(">u8", c(2, 3), zeros)),
    list("flat.npy", npy_bytes("<u8", 6, zeros)),
    list("fortran.npy", npy_bytes("<f8", c(2, 3), zeros, fortran = TRUE)),
    list("short.npy", npy_bytes("<u8", c(2, 3), zeros[-(1:8)])),
    list("text.npy", charToRaw("0 0\n0 0\n")),
    list("none.npy", NULL))
  gis <- built_program("random_move_gis")
  for (case in cases) {
    path <- file.path(dir, case[[1]])
    if (!is.null(case[[2]])) writeBin(case[[2]], path)
    said <- error_text(rm_read_visits(path))
    expect_true(grepl(case[[1]], said, fixed = TRUE), label = said)
    if (nzchar(gis)) {
      line <- suppressWarnings(system2(gis, c("export", "-raster", example_file("landscape.tif"),
                                              "-visits", path, "-density",
                                              file.path(dir, "d.tif")),
                                       stdout = FALSE, stderr = TRUE))
      expect_identical(said, sub("^[0-9/]{10} [0-9:]{8} ", "", line[1]), label = case[[1]])
    }
  }
  expect_s3_class(tryCatch(rm_read_visits(file.path(dir, "none.npy")), error = identity), "rm_io")
})
