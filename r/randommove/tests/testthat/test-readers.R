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
