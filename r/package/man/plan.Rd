\name{plan}
\alias{plan}
\title{Operating characteristic and average sample number of a boundary's sampling plan}
\description{
The boundary of \code{n}, \code{limitPercent}, \code{oddsPercent} and
\code{weights} (see \code{\link{boundary}}) is a sampling plan: items are
drawn one at a time, without putting them back, until the marked count among
the draws reaches the boundary, or until \code{sampleSize} items are drawn.
For a population that truly holds K marked items, \code{plan} gives the
probability that the boundary is reached within \code{sampleSize} draws (the
operating characteristic) and the average number of items drawn: the draw
that reaches the boundary, or \code{sampleSize} when none does (the average
sample number).

Both are exact up to double rounding (relative error near 1e-15), computed
by a forward recursion over the draws and marked counts not yet at the
boundary, with the values of K shared out among all processors; the results
are the same bits as those of \code{ornivel plan} on the command line,
whatever the number of processors.
}
\usage{
plan(n, limitPercent, oddsPercent, weights = NULL, sampleSize = n, k = NULL,
     kGrid = NULL, prior = NULL)
}
\arguments{
  \item{n, limitPercent, oddsPercent, weights, prior}{as for \code{\link{boundary}}.}
  \item{sampleSize}{sampling ends after this many draws at the latest: a
    single whole number from 1 to n. By default n (after truncation).}
  \item{k}{\code{NULL}, or the values of K, in the order wanted: whole
    numbers from 0 to n.}
  \item{kGrid}{\code{NULL}, or instead of \code{k} the number of values of
    K spread evenly from 0 to n, rounded to whole numbers, halves up (every
    K when \code{kGrid} exceeds n): a single whole number of at least 2.
    Without \code{k} and \code{kGrid}, every K from 0 to n; the cost grows
    with the number of K, and for a large n a grid of 101 draws the curves
    well.}
}
\details{
Each argument may be an integer, double or logical vector, as for
\code{\link{boundary}}; unlike \code{n}, \code{sampleSize}, \code{k} and
\code{kGrid} must be whole numbers (an \code{NA} is none).
}
\value{
A data frame with one row for each K, in the order asked for, and the
columns
\describe{
  \item{\code{K}}{the number of marked items (integer);}
  \item{\code{crossProbability}}{the probability that the boundary is
    reached, in [0, 1];}
  \item{\code{averageDraws}}{the expected number of items drawn, in
    [1, sampleSize].}
}
}
\section{Conditions}{
The conditions of \code{\link{boundary}}, and for the plan's own arguments
errors of class \code{"ornivel_error"} with these subclasses:
\describe{
  \item{\code{ornivel_sample_size_out_of_range}}{\code{sampleSize} is not a
    whole number from 1 to n.}
  \item{\code{ornivel_marked_count_out_of_range}}{a value of \code{k} is not
    a whole number from 0 to n.}
  \item{\code{ornivel_no_marked_counts}}{\code{k} holds no value.}
  \item{\code{ornivel_grid_count_out_of_range}}{\code{kGrid} is not a whole
    number from 2 to 2147483647.}
  \item{\code{ornivel_conflicting_k_arguments}}{both \code{k} and
    \code{kGrid} are given.}
}
An argument of the wrong type or length is an
\code{ornivel_invalid_input_type} or \code{ornivel_invalid_input_length}.
}
\examples{
# 250 items, limit 2.8 \% (c = 7), odds 5 \%, at most 100 draws
plan(250, 2.8, 5, sampleSize = 100, k = c(0, 4, 7, 8, 12, 16, 25, 50))

# Eleven values of K from 0 to 1000
plan(1000, 3.3, 5, kGrid = 11)

# Telling the faults apart
tryCatch(plan(10, 20, 5, sampleSize = 11),
         ornivel_sample_size_out_of_range = function(e) conditionMessage(e))
}
\seealso{\code{\link{boundary}}}
\keyword{distribution}
