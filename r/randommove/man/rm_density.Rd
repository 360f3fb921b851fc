\name{rm_density}
\alias{rm_density}
\title{Visit densities of moving points}
\description{
  Walks moving points over a fitness landscape by \code{random_move}'s law
  and counts how often they stand on each cell: each point's start once,
  then the cell after every move. Each move draws one slot uniformly out of
  the cell's shift probability array of \code{shift_size} slots, built from
  the nine chances proportional to the fitness of the cell and its eight
  neighbours. The walk runs on the engine of \code{random_move_density},
  on every CPU, without files; with a seed the result equals that
  program's \code{-out} for the same inputs and \code{-seed}.

  With \code{exact = TRUE} the points' distribution is propagated through
  the same law instead of sampled (the exact engine of
  \code{random_move_density -exact}): the expected visits of every cell,
  without noise and without a seed. With \code{final = TRUE}, where the
  points are after the last move is given too: counts from the same walks,
  or with \code{exact = TRUE} their expectations (the dispersal kernel of
  the starts).

  With \code{mortality}, a point may die on each move, as with
  \code{random_move_density -mortality}: after a move onto a cell whose
  chance of death is above 0 it dies with that chance, takes no more moves
  and adds no more visits (with \code{exact = TRUE}, that share of the
  mass leaves the distribution). \code{deaths = TRUE} gives the deaths on
  every cell too.
}
\usage{
rm_density(fitness, starts, moves, shift_size, seed = NULL, threads = NULL,
           exact = FALSE, final = FALSE, mortality = NULL, deaths = FALSE)
}
\arguments{
  \item{fitness}{a numeric matrix with its zero frame (as
    \code{\link{rm_read_matrix}} gives), or a \code{terra} SpatRaster of one
    layer, whose NA cells become 0 (never entered) and around which the
    frame is added. A raster that \code{terra} reads unchanged from one
    file is read from that file in its band's own type (a float32 band in
    4 bytes a cell, with no R vector of the landscape); any other through
    \code{terra::values}, with the same result. An NA or NaN in a matrix is refused, naming the first
    (\code{fitness[4, 6] is NA: give NoData cells the fitness 0, or pass a
    raster, whose NoData cells are never entered}).}
  \item{starts}{where the points start, one per row; there are as many
    points as starts. With a matrix: a two-column matrix of whole numbers,
    row and column in interior coordinates (0, 0 is the first cell inside
    the frame), as \code{\link{rm_read_starts}} gives. With a raster: map
    points, as a two-column matrix of x and y in the raster's coordinate
    system, or a \code{terra} SpatVector or an \code{sf} layer of points,
    which are brought into the raster's coordinate system first; each is
    placed in the cell that holds it by \code{random_move_gis}'s code, so
    that a rotated raster read from a file places points right. A matrix
    with the column names \code{row} and \code{col} holds cells beside a
    raster too.}
  \item{moves}{the number of moves of each point (0 or more).}
  \item{shift_size}{the length of each cell's shift probability array; at
    least 1 when there are moves.}
  \item{seed}{\code{NULL} for a seed from the operating system's
    cryptographic source, or a seed from 0 to \eqn{2^{64} - 1}: a whole
    number (up to \eqn{2^{53}}) or a string as
    \code{random_move_density}'s \code{-seed} takes it: decimal, or
    \code{0x} hexadecimal and the options' other forms. The result's attribute \code{seed} gives the seed
    used, as decimal text that repeats the run.}
  \item{threads}{\code{NULL} for one worker per CPU of the process's
    affinity mask, or their number. The result does not depend on it.}
  \item{exact}{\code{TRUE} for the expected visits, propagated instead of
    sampled; then \code{seed} must be \code{NULL}: a seed is refused with
    the program's words for \code{-seed} with \code{-exact}.}
  \item{final}{\code{TRUE} to have where the points are after the last move
    as well.}
  \item{mortality}{\code{NULL} (nobody dies), or the chance in [0, 1] of
    dying on a move onto each cell, as \code{\link{rm_connectivity}} takes
    it: a numeric matrix of the landscape's dimensions, frame included, or
    beside a raster a matrix of its rows and columns, which gets the frame,
    or a SpatRaster placed on its grid as \code{random_move_gis import
    -mortality} places a layer raster (cell by cell on the same grid, else
    the cell under each cell's centre, NA and centres outside 0).}
  \item{deaths}{\code{TRUE} to have the deaths on every cell as well.}
}
\value{
  With a matrix, a numeric matrix of the same dimensions holding the visits
  of every cell, the frame included: element \code{[i, j]} is how often a
  point stood on that cell, each point's start once and then the cell after
  every move. With a raster, a SpatRaster of one layer \code{visits} with
  the raster's extent, resolution and coordinate system, its cells the
  raster's cells (no frame), NA where the raster is NA. The counts add up to
  points x (moves + 1) (less the visits of points stuck on an NA cell, with
  a raster); they are exact up to \eqn{2^{53}} visits a cell. The attribute
  \code{seed} holds the seed, as decimal text that repeats the run.

  With \code{exact = TRUE}, the same map of the expected visits, in
  doubles, adding up to points x (moves + 1) to rounding and the same on
  any number of threads, equal to the file \code{random_move_density
  -exact -out} writes; it has no attribute \code{seed}.

  With \code{final = TRUE}, a list of two such maps: \code{visits}, and
  \code{final}, the points on each cell after the last move (each point's
  start when there are no moves), adding up to the points: the counts of
  the sampled walks (the last positions of \code{\link{rm_walk}} with the
  same seed), or with \code{exact = TRUE} their expectations. Beside a
  raster, \code{final} is a SpatRaster like the visits whose layer is
  named \code{final}; each map carries the attribute \code{seed} as
  above.

  With \code{deaths = TRUE}, a list of \code{visits}, \code{final} (only
  with \code{final = TRUE}) and \code{deaths}, the points that died on each
  cell (0 everywhere without \code{mortality}), of the same kind (a layer
  \code{deaths} beside a raster). With \code{mortality}, \code{final}
  holds the points alive after the last move; the final distribution and
  the deaths add up to the points. With a seed the three are those of
  \code{\link{rm_connectivity}} without patches and the files
  \code{random_move_density -seed -mortality -final -deaths} writes; with
  \code{exact = TRUE}, the doubles of \code{random_move_density -exact
  -mortality -final -deaths}.
}
\section{Errors and warnings}{
  Every refusal is an R error with the programs' text for the same fault: a
  \code{shift_size} below 1 with moves to take, a non-zero cell on the
  matrix's frame, a start off the grid (\code{starts line 5: start position
  13 0 lies outside the grid, whose x runs from -1 to 12 and y from -1 to
  18}), a map point outside the raster (named with its coordinates and the
  raster's extent, as \code{random_move_gis import} names it), a negative
  or infinite raster value, a chance of death outside [0, 1] or NaN (in the
  words of the program's mortality file, \code{mortality line 3 field 4:
  "1.5" is not a chance: chances lie in [0, 1]}, lines and fields of the
  framed grid counted from 1). Starts on cells of fitness 0 (an NA cell, the
  zero frame, or a start counted from 1) give one warning a call, naming the
  first and counting the others, as in \code{random_move_gis}: those
  points never move; the result is the same.

  Ctrl-C stops a run while its points walk (or while an exact answer is
  propagated), within a tenth of a second, as R's own interrupt; no
  result is returned.
}
\seealso{\code{\link{rm_walk}} for every position, \code{\link{rm_read_matrix}}}
\examples{
fitness <- rm_read_matrix(system.file("extdata", "landscape.txt", package = "randommove"))
starts <- rm_read_starts(system.file("extdata", "starts.txt", package = "randommove"))
visits <- rm_density(fitness, starts, moves = 1000, shift_size = 1000, seed = 42, threads = 2)
sum(visits)  # 4 points x 1001 positions
kernel <- rm_density(fitness, starts, moves = 1000, shift_size = 1000, exact = TRUE,
                     final = TRUE, threads = 2)
sum(kernel$final)  # 4 points, to rounding
chances <- matrix(0, nrow(fitness), ncol(fitness))
chances[2:(nrow(fitness) - 1), 2:(ncol(fitness) - 1)] <- 0.001
fates <- rm_density(fitness, starts, moves = 1000, shift_size = 1000, exact = TRUE,
                    mortality = chances, final = TRUE, deaths = TRUE, threads = 2)
sum(fates$final) + sum(fates$deaths)  # 4 points, alive or dead, to rounding

if (requireNamespace("terra", quietly = TRUE)) {
  land <- terra::rast(system.file("extdata", "landscape.tif", package = "randommove"))
  sites <- terra::vect(system.file("extdata", "sites.geojson", package = "randommove"))
  visits <- rm_density(land, sites, moves = 5000, shift_size = 1000, seed = 42, threads = 2)
  old <- graphics::par(mfrow = c(1, 2))
  terra::plot(land, main = "fitness")
  terra::points(terra::project(sites, terra::crs(land)), pch = 19)
  terra::plot(log10(visits + 1), main = "visits (log10)")
  graphics::par(old)
}
}
