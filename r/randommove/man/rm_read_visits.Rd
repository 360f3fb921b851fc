\name{rm_read_visits}
\alias{rm_read_visits}
\title{Read a visits file of random_move_density}
\description{
  Reads what \code{random_move_density} writes to \code{-out} and
  \code{-final}, as \code{random_move_gis export -visits} reads it: text
  in the fitness matrix format (one grid row per line, fields separated by
  single spaces), or NumPy's \code{.npy} format when the name ends in
  \code{.npy}. The file holds the counts of a sampling run (whole numbers;
  a little-endian \code{uint64} \code{.npy}) or the expected values of an
  \code{-exact} run (decimals that read back to the program's very doubles;
  a little-endian \code{float64} \code{.npy}).
}
\usage{
rm_read_visits(path)
}
\arguments{
  \item{path}{the file's path.}
}
\value{
  A numeric matrix of the file's rows and columns, the zero frame included:
  the very values of the matrix \code{\link{rm_density}} returns for the
  same study (with \code{exact = TRUE} for an \code{-exact} run's file;
  without its \code{seed} attribute). An empty text file gives a 0 x 0
  matrix.
}
\section{Counts beyond 2^53}{
  Counts are 64-bit in the file and doubles in R, which hold every whole
  number up to 2^53 but not every one beyond. A count above 2^53 is
  refused, naming the count and its cell, for instance
  \code{v.npy: the count 9007199254740993 in row 2, column 3 is more than
  2^53, the largest whole number an R number holds exactly}, rather than
  read rounded: the matrix then always holds the program's counts exactly.
  No run reaches such a count on one cell (it takes more than 2^53 moves);
  Python's \code{random_move.read_visits} reads them as \code{uint64}.
}
\section{Errors}{
  Every other refusal is an R error whose message is the text
  \code{random_move_gis export -visits} gives for the same file, for
  instance \code{v.txt line 2 field 2: parsing "x": invalid syntax},
  \code{v.txt line 3: 2 fields, but line 1 has 3 fields},
  \code{v.npy: not a 2-D little-endian uint64 or float64 array in C order}
  (of class \code{rm_bad_input}) or
  \code{open v.txt: No such file or directory} (of class \code{rm_io}).
}
\seealso{\code{\link{rm_density}}, \code{\link{rm_read_matrix}}}
\examples{
path <- tempfile(fileext = ".txt")
writeLines(c("0 0 0 0", "0 2.5 0.125 0", "0 0 0 0"), path)
rm_read_visits(path)
}
