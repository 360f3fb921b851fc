\name{rm_read_trajectories}
\alias{rm_read_trajectories}
\title{Read a run's trajectory files}
\description{
  Reads the trajectory files \code{p0.txt}, \code{p1.txt}, \dots of a
  \code{random_move} run through the programs' fast trajectory reader,
  which parses on several threads.
}
\usage{
rm_read_trajectories(dir = ".", num_of_point = NULL, fitness = NULL)
}
\arguments{
  \item{dir}{the folder that holds the files.}
  \item{num_of_point}{\code{NULL} to read every file \code{pK.txt} in
    \code{dir} in order of K, or the number of points of the run, whose
    files \code{p0.txt} to \code{p(num_of_point - 1).txt} must all be
    there.}
  \item{fitness}{\code{NULL}, or the run's landscape as a matrix or a
    \code{terra} SpatRaster (as \code{\link{rm_density}} takes it):
    positions off its grid are then refused, and with a raster the cell
    centres' map coordinates are added.}
}
\value{
  A data frame with one row per line of the files, in file and line order:
  \code{point} (the K of \code{pK.txt}), \code{move} (from 1; a file holds
  no start), \code{row} and \code{col} in interior coordinates, and with a
  raster \code{x} and \code{y}.
}
\section{Errors}{
  The programs' texts: a missing file of a run of \code{num_of_point}
  points, a line that is not \code{"x,y"}, or a position off the grid,
  named by file and line, for instance
  \code{p1.txt line 2: "1;2" is not a position "x,y" of two decimal integers}.
}
\seealso{\code{\link{rm_walk}}, which gives the same table without files}
\examples{
dir <- tempfile()
dir.create(dir)
writeLines(c("0,0", "0,1"), file.path(dir, "p0.txt"))
rm_read_trajectories(dir)
}
