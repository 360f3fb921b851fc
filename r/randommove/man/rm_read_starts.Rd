\name{rm_read_starts}
\alias{rm_read_starts}
\title{Read an original coordinates file}
\description{
  Reads the start positions of a run as \code{random_move} reads its
  original coordinates file: one position per line, row and column as
  decimal integers separated by a space, in interior coordinates (0, 0 is
  the first cell inside the zero frame). Fields after the second are
  ignored.
}
\usage{
rm_read_starts(path)
}
\arguments{
  \item{path}{the file's path.}
}
\value{
  An integer matrix with the columns \code{row} and \code{col}, one row per
  line of the file, in file order: the \code{starts} that
  \code{\link{rm_density}} and \code{\link{rm_walk}} take.
}
\section{Errors}{
  A line without two fields, or a field that is not a decimal integer, is
  refused with the programs' text, for instance
  \code{s.txt line 2 field 1: parsing "1.5": invalid syntax}. A value beyond
  the range of R's integers is refused too.
}
\seealso{\code{\link{rm_read_matrix}}}
\examples{
rm_read_starts(system.file("extdata", "starts.txt", package = "randommove"))
}
