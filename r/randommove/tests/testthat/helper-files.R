# Fixtures: small files written into a fresh folder of the test's own.

fixture_dir <- function(env = parent.frame()) {
  withr::local_tempdir("randommove-", .local_envir = env)
}

# Writes `text` byte for byte (no line end added) and gives the path.
write_fixture <- function(dir, name, text) {
  path <- file.path(dir, name)
  writeBin(charToRaw(text), path)
  path
}

error_text <- function(expr) {
  tryCatch({
    expr
    NA_character_
  }, error = conditionMessage)
}

example_file <- function(name) system.file("extdata", name, package = "randommove", mustWork = TRUE)

has_terra <- function() requireNamespace("terra", quietly = TRUE)
has_sf <- function() requireNamespace("sf", quietly = TRUE)

# A program of the build the tests run beside (RM_BUILD_DIR), or "" when
# there is none, as when the package is checked on its own.
built_program <- function(name) {
  build <- Sys.getenv("RM_BUILD_DIR")
  if (!nzchar(build)) return("")
  for (folder in c("", "density", "gis", "plot")) {
    path <- file.path(build, folder, name)
    if (file.exists(path)) return(path)
  }
  ""
}

# The example landscape as a matrix and its starts.
example_matrix <- function() rm_read_matrix(example_file("landscape.txt"))
example_starts <- function() rm_read_starts(example_file("starts.txt"))

# Visits counted from walks: each position once, on a grid like `like`.
tabulate_walks <- function(walks, like) {
  cells <- (walks$col + 1) * nrow(like) + walks$row + 2
  matrix(as.double(tabulate(cells, nbins = length(like))), nrow(like), ncol(like))
}

without_seed <- function(x) {
  attr(x, "seed") <- NULL
  x
}
