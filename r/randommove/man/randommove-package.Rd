\name{randommove-package}
\alias{randommove-package}
\alias{randommove}
\docType{package}
\title{Moving points on a fitness landscape}
\description{
  The \code{random_move} simulator for R. \code{\link{rm_density}} counts
  the visits of every cell (or, with \code{exact = TRUE}, gives their
  expectations without sampling, and with \code{final = TRUE} where the
  points end) and \code{\link{rm_walk}} keeps every position,
  on the engine of \code{random_move_density}, reproducible by seed;
  \code{\link{rm_read_matrix}}, \code{\link{rm_read_starts}} and
  \code{\link{rm_read_trajectories}} are the programs' readers, and
  \code{\link{rm_random_starts}} draws start cells as
  \code{random_move_gis import -random_points} does. The vignette
  \code{vignette("study", package = "randommove")} walks a study on a map;
  \code{citation("randommove")} says how to cite the package. Fitness
  comes as a matrix with its zero frame or a \code{terra} raster, starts as
  cells or map points.
}
\section{Errors}{
  Every refusal is an R error whose message is the programs' text for the
  same fault and whose class says its kind: \code{rm_bad_input} for
  arguments or file contents that are wrong, \code{rm_io} for a file the
  system refuses to open or read, \code{rm_memory} for a study that does
  not fit in memory. Ctrl-C ends a run as R's own interrupt.
}
\seealso{\code{docs/r.md} in the random_move repository.}
