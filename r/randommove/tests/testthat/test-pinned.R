# A seed's results are pinned: rm_density and rm_walk give the committed
# visits and walks of the repository's e2e/pinned/studies.txt (shipped in
# extdata/pinned), so that the engine as R's compiler builds it is held to
# the same streams as the programs and the Python module.

pinned_file <- function(name) {
  system.file("extdata", "pinned", name, package = "randommove", mustWork = TRUE)
}

test_that("a seed gives the committed visits and walks on any thread count", {
  studies <- read.table(pinned_file("studies.txt"), comment.char = "#",
                        col.names = c("name", "kind", "points", "moves", "shift_size", "seed"),
                        colClasses = c("character", "character", "numeric", "numeric",
                                       "numeric", "character"))
  expect_setequal(unique(studies$kind), c("visits", "walk"))
  fitness <- rm_read_matrix(pinned_file("landscape.txt"))
  every_start <- rm_read_starts(pinned_file("starts.txt"))
  for (k in seq_len(nrow(studies))) {
    study <- studies[k, ]
    starts <- every_start[seq_len(study$points), , drop = FALSE]
    lines <- readLines(pinned_file(paste0(study$name, ".txt")))
    for (threads in list(NULL, 1, 3)) {
      label <- paste0(study$name, ", threads ", if (is.null(threads)) "default" else threads)
      if (study$kind == "visits") {
        expected <- do.call(rbind, lapply(strsplit(lines, " "), as.numeric))
        # -shift_size 7 is pinned for its draw; the warning of the directions
        # its table drops is not what this test is about.
        visits <- suppressWarnings(rm_density(fitness, starts, study$moves, study$shift_size,
                                              seed = study$seed, threads = threads))
        expect_identical(unname(without_seed(visits)), expected, label = label)
      } else {
        # "x,y" after each move, one line a point.
        positions <- strsplit(unlist(strsplit(lines, " ")), ",")
        expected <- matrix(as.integer(unlist(positions)), ncol = 2, byrow = TRUE)
        walks <- suppressWarnings(rm_walk(fitness, starts, study$moves, study$shift_size,
                                          seed = study$seed, threads = threads))
        moved <- walks[walks$move > 0, c("row", "col")]
        expect_identical(matrix(as.integer(as.matrix(moved)), ncol = 2), expected, label = label)
      }
    }
  }
})
