# The programs' readers: fitness matrices, start positions, a run's
# trajectory files and random_move_density's visits files, with their
# grammar and their error texts.

rm_read_matrix <- function(path) {
  .read_matrix(.path_argument(path, "path"))
}

rm_read_starts <- function(path) {
  .read_starts(.path_argument(path, "path"))
}

rm_read_visits <- function(path) {
  .read_visits(.path_argument(path, "path"))
}

rm_read_trajectories <- function(dir = ".", num_of_point = NULL, fitness = NULL) {
  dir <- .path_argument(dir, "dir")
  points <- if (is.null(num_of_point)) 0 else .count_argument(num_of_point, "num_of_point", 1)
  land <- if (is.null(fitness)) NULL else .landscape(fitness)
  shape <- if (is.null(land)) c(0, 0) else c(land$rows, land$columns)
  walks <- .read_trajectories(dir, points, shape[1], shape[2])
  # Files that skip a number are read all the same, and said.
  if (nzchar(walks$gaps)) warning(walks$gaps, call. = FALSE)
  .walk_frame(walks, land)
}

.path_argument <- function(path, name) {
  if (!is.character(path) || length(path) != 1L || is.na(path)) {
    .refuse(sprintf("%s must be one path, a character string", name))
  }
  path.expand(path)
}

# Counts are whole R numbers, exact up to 2^53.
.count_argument <- function(value, name, least = 0) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != floor(value) ||
      value < least) {
    .refuse(sprintf("%s must be a whole number of at least %s", name, format(least)))
  }
  if (value > 2^53) {
    .refuse(sprintf("%s must be at most 2^53, the largest whole number an R number holds exactly",
                    name))
  }
  as.double(value)
}
