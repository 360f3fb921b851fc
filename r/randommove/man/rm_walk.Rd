\name{rm_walk}
\alias{rm_walk}
\title{Every position of moving points}
\description{
  The walks of \code{\link{rm_density}}, kept: every point's start and its
  position after every move, by the same engine, law and seed. Counting
  these positions gives exactly \code{rm_density}'s visits for the same
  arguments.
}
\usage{
rm_walk(fitness, starts, moves, shift_size, seed = NULL, threads = NULL)
}
\arguments{
  \item{fitness, starts, moves, shift_size, seed, threads}{as for
    \code{\link{rm_density}}.}
}
\value{
  A data frame of points x (moves + 1) rows, point by point: \code{point}
  (from 0, in the order of \code{starts}), \code{move} (0 for the start,
  then 1 to \code{moves}), \code{row} and \code{col} in interior
  coordinates as the trajectory files give them, and with a raster \code{x}
  and \code{y}, the map coordinates of the cell's centre. The attribute
  \code{seed} holds the seed.
}
\section{Errors}{
  Those of \code{\link{rm_density}} (and its one warning for starts that
  cannot move), and a walk whose positions would not
  fit in this machine's memory or in a data frame is refused before it
  starts; \code{rm_density} counts such walks without keeping them.
}
\seealso{\code{\link{rm_read_trajectories}}, the same table from a run's files}
\examples{
fitness <- rm_read_matrix(system.file("extdata", "landscape.txt", package = "randommove"))
starts <- rm_read_starts(system.file("extdata", "starts.txt", package = "randommove"))
walks <- rm_walk(fitness, starts, moves = 100, shift_size = 1000, seed = 1, threads = 2)
head(walks)
}
