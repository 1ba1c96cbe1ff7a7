\name{select}
\alias{select}
\alias{print.ornivel_selection}
\alias{head.ornivel_selection}
\title{The order in which to draw the items of a population}
\description{
A uniformly random permutation of the items (the Fisher-Yates shuffle) driven
by the generator pcg32 (PCG XSH RR 64/32, stream \code{"ORNIVEL"}) with
Lemire's unbiased bounded integers. The same seed gives the same order as
\code{ornivel select} on the command line, the Python package and every
later version.
}
\usage{
select(population, seed = NULL, idColumn = NULL)
\method{print}{ornivel_selection}(x, ...)
\method{head}{ornivel_selection}(x, n = 6L, ...)
}
\arguments{
  \item{population}{the number of items (a single whole number from 1 to
    2147483647), or their ids (a vector; as character, each must be
    non-empty and unique), or a data frame whose column \code{idColumn}
    holds the ids.}
  \item{idColumn}{the name of a data frame's column of ids; a data frame
    without it is refused (its columns are never taken for items).}
  \item{seed}{\code{NULL} to draw one from the operating system, a whole
    number from 0 to 2^53, or a string of digits for any seed from 0 to
    18446744073709551615.}
  \item{x}{a result of \code{select}.}
  \item{n}{the number of first draws \code{head} gives, as a data frame of
    draw, item and id.}
  \item{...}{ignored.}
}
\value{
An object of class \code{ornivel_selection}: a list with \code{seed} (the
seed as a string of digits: record it), \code{items} (\code{items[d]} is the
item of draw \code{d}, counted from 1 in the order of \code{population}) and
\code{ids} (the ids in the order of the draws, or \code{NULL}).
}
\examples{
select(10, seed = 42)$items   # 10 3 7 8 9 1 6 2 4 5
select(c("A", "B", "C"), seed = "18446744073709551615")
}
