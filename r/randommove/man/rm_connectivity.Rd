\name{rm_connectivity}
\alias{rm_connectivity}
\title{Moving points over patches, with a chance of death}
\description{
  The walk of \code{\link{rm_density}} over a landscape whose cells also
  carry a patch id and a chance of death, as \code{random_move_density
  -patches -mortality} walks it: after each move onto a cell whose chance
  \eqn{p} is above 0, the point dies with chance \eqn{p} (a draw from its
  own stream), takes no more moves and adds no more visits. A point's
  source is the patch of its start cell (0 outside every patch); it
  reaches patch \eqn{j} (not its source, not 0) on the first move that ends
  on one of \eqn{j}'s cells, dying on that move or not. With a seed the
  results equal the program's \code{-out}, \code{-deaths} and
  \code{-connectivity} for the same inputs.
}
\usage{
rm_connectivity(fitness, starts, moves, shift_size, patches = NULL,
                mortality = NULL, seed = NULL, threads = NULL)
}
\arguments{
  \item{fitness, starts, moves, shift_size, seed, threads}{as for
    \code{\link{rm_density}}.}
  \item{patches}{\code{NULL} (every cell is patch 0), or a patch id for
    every cell, whole numbers from 0 (no patch) to 2147483647, 0 on the
    frame: a numeric matrix of the dimensions of \code{fitness}, or beside a
    raster a matrix of its rows and columns, which gets the frame, or a
    \code{terra} SpatRaster placed on its grid as \code{random_move_gis
    import -patches} places a layer raster: cell by cell on the same grid,
    on any other the layer's cell under each cell's centre, NA and centres
    outside 0 (a warning counts those outside); one in another coordinate
    system is refused.}
  \item{mortality}{\code{NULL} (no point dies), or the chance in [0, 1] of
    dying on a move onto each cell, as \code{patches} is given.}
}
\value{
  A list of \code{visits}, \code{deaths} (the points that died on each
  cell) and \code{final} (the points alive on each cell after the last
  move), each a matrix with the frame or, beside a raster, a SpatRaster
  layer of that name on its grid (NA where the raster is NA);
  \code{links}, the connectivity table as a data frame with the columns of
  \code{random_move_density}'s CSV (\code{source}, \code{destination},
  \code{started}, \code{reached}, \code{share} with Wilson's 95 \%
  interval \code{share_low} to \code{share_high}, and the first-arrival
  move's \code{arrival_mean}, \code{arrival_median}, \code{arrival_p10}
  and \code{arrival_p90}), one row a pair of a source and a destination
  that some point reached, by source then destination; \code{alive}, the
  points alive after the last move; and \code{seed} (also the attribute
  \code{seed}), as decimal text that repeats the run.
}
\section{Errors}{
  A bad cell of a layer is refused in the words \code{random_move_density}
  uses for its patch and mortality files, the cell named by line and field
  of the framed grid counted from 1 (\code{patches line 3 field 4: "2.5"
  is not a patch id: ids are 0 (no patch) or whole numbers from 1 to
  2147483647}; \code{mortality line 3 field 4: "1.5" is not a chance:
  chances lie in [0, 1]}); a layer of other dimensions is refused naming
  both.
}
\seealso{\code{\link{rm_density}}; \code{random_move_gis import -patches}
  makes a patch file from a raster or polygons, and \code{random_move_gis
  export -links} maps the table.}
\examples{
fitness <- rm_read_matrix(system.file("extdata", "landscape.txt", package = "randommove"))
starts <- rm_read_starts(system.file("extdata", "starts.txt", package = "randommove"))
patches <- matrix(0, nrow(fitness), ncol(fitness))
patches[2:5, 2:7] <- 1
patches[6:10, 2:7] <- 2
mortality <- matrix(0.001, nrow(fitness), ncol(fitness))
run <- rm_connectivity(fitness, starts[rep(1:4, 25), ], 200, 1000, patches = patches,
                       mortality = mortality, seed = 1)
run$links
run$alive
}
