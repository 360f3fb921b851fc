\name{rm_random_starts}
\alias{rm_random_starts}
\title{Start cells drawn at random}
\description{
  Draws \code{n} start cells among the cells of positive fitness, uniformly
  or in proportion to weights, repeatable by seed. The draw is the one of
  the Python module's \code{random_starts} and of
  \code{random_move_gis import -random_points N -seed S}: the same
  landscape, number, weights and seed give the same starts in all three.
}
\usage{
rm_random_starts(fitness, n, seed = NULL, weights = NULL)
}
\arguments{
  \item{fitness}{the landscape, as \code{\link{rm_density}} takes it: a
    numeric matrix with its zero frame, or a \code{terra} SpatRaster of one
    layer (NA cells are never drawn).}
  \item{n}{the number of starts, a whole number of at least 0.}
  \item{seed}{\code{NULL} for a seed from the operating system's
    cryptographic source, or a seed from 0 to \eqn{2^{64} - 1} as
    \code{\link{rm_density}} takes it.}
  \item{weights}{\code{NULL}: each cell of positive fitness equally likely.
    \code{"fitness"}: in proportion to the fitness. A numeric matrix of the
    landscape's shape (with a raster, its rows and columns without the
    frame, or a SpatRaster of the same grid): in proportion to its value on
    each cell of positive fitness, which must be finite and at least 0; a
    cell of weight 0 is never drawn.}
}
\details{
  Each start is drawn independently, so a cell may be drawn more than once.
  The cells of positive fitness are taken in row-major order; a uniform
  draw is exact (Lemire's rejection on the 64-bit outputs of one
  xoshiro256** stream, seeded by SplitMix64 from \code{seed}), a weighted
  one takes a uniform double below the sum of the weights and the first
  cell whose running sum exceeds it. The stream is not any point's walk
  stream of \code{rm_density} for the same seed.
}
\value{
  An integer matrix of \code{n} rows and the columns \code{row} and
  \code{col}: interior coordinates (0, 0 is the first cell inside the
  frame, or the raster's first cell), ready as the \code{starts} of
  \code{\link{rm_density}} and \code{\link{rm_walk}}, with a matrix as with
  a raster (a matrix with these column names holds cells beside a raster).
  The attribute \code{seed} holds the seed as decimal text.
}
\section{Errors}{
  A landscape without a cell of positive fitness, weights that add up to 0,
  a weight that is negative, infinite or NA, or weights of another shape.
}
\examples{
fitness <- rm_read_matrix(system.file("extdata", "landscape.txt", package = "randommove"))
starts <- rm_random_starts(fitness, 10, seed = 42, weights = "fitness")
visits <- rm_density(fitness, starts, moves = 100, shift_size = 1000, seed = 1, threads = 2)
sum(visits) == 10 * 101
}
