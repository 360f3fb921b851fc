\name{rm_read_matrix}
\alias{rm_read_matrix}
\title{Read a fitness matrix file}
\description{
  Reads a fitness matrix file as \code{random_move} reads it: one grid row
  per line, fields separated by single spaces, every line as wide as the
  first, LF or CR LF line ends. Each field is a number of the programs'
  grammar (decimal or hexadecimal, a single underscore between digits,
  \code{inf} and \code{nan}).
}
\usage{
rm_read_matrix(path)
}
\arguments{
  \item{path}{the file's path.}
}
\value{
  A numeric matrix of the file's lines and fields, the zero frame
  included: the landscape \code{\link{rm_density}} and \code{\link{rm_walk}}
  take. An empty file gives a 0 x 0 matrix.
}
\section{Errors}{
  Every refusal is an R error whose message is the programs' text for the
  same fault, for instance
  \code{m.txt line 3 field 2: parsing "abc": invalid syntax},
  \code{m.txt line 4: 2 fields, but line 1 has 3 fields} (of class
  \code{rm_bad_input}) or \code{open m.txt: No such file or directory} (of
  class \code{rm_io}).
}
\seealso{\code{\link{rm_read_starts}}, \code{\link{rm_density}}}
\examples{
fitness <- rm_read_matrix(system.file("extdata", "landscape.txt", package = "randommove"))
dim(fitness)
}
