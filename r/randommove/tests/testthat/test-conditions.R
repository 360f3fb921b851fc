# A failure's R class says its kind, so that a caller can catch one kind
# alone; its message stays the programs' text.

condition_of <- function(expr) {
  tryCatch({
    expr
    NULL
  }, error = function(e) e)
}

test_that("each kind of failure is an error of its own class", {
  dir <- fixture_dir()
  bad <- write_fixture(dir, "bad.txt", "0 0 0\n0 x 0\n")
  record_walks <- get(".record_walks", asNamespace("randommove"))
  # One cell inside the frame: the same row by row as column by column.
  fitness <- matrix(0, 3, 3)
  fitness[2, 2] <- 5
  cases <- list(
    list(quote(rm_read_matrix(bad)), "rm_bad_input",
         sprintf("%s line 2 field 2: parsing \"x\": invalid syntax", bad)),
    # Refused in R before any C++ runs, as the C++ refusals are.
    list(quote(rm_density(fitness, cbind(0, 0), 1.5, 5)), "rm_bad_input",
         "moves must be a whole number of at least 0"),
    list(quote(rm_read_matrix(file.path(dir, "none.txt"))), "rm_io",
         sprintf("open %s: No such file or directory", file.path(dir, "none.txt"))),
    list(quote(rm_read_starts(dir)), "rm_io", sprintf("read %s: Is a directory", dir)),
    list(quote(rm_read_trajectories(dir, num_of_point = 1)), "rm_io",
         sprintf("open %s/p0.txt: No such file or directory: a run of 1 point writes p0.txt", dir)),
    # Positions of a petabyte each: more than any machine's memory.
    list(quote(record_walks(fitness, 3, 3, 0, 0, 1, 10, 1000, "1", 1, 1e15)),
         "rm_memory", "^rm_walk: the positions of 1 point of 10 moves need [0-9.]+ [KMGTPE]iB, "))
  kinds <- c("rm_bad_input", "rm_io", "rm_memory")
  for (case in cases) {
    label <- deparse(case[[1]])
    condition <- condition_of(eval(case[[1]]))
    expect_s3_class(condition, "error")
    expect_identical(intersect(class(condition), kinds), case[[2]], label = label)
    if (case[[2]] == "rm_memory") {
      expect_match(conditionMessage(condition), case[[3]], label = label)
    } else {
      expect_identical(conditionMessage(condition), case[[3]], label = label)
    }
  }
})
