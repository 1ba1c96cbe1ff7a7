\name{boundary}
\alias{boundary}
\alias{ornivel_error}
\title{Sequential acceptance boundary for sampling without replacement}
\description{
A population of \code{n} items holds an unknown number K of marked items, and
items are drawn one at a time without putting them back. The split count
\eqn{c = \lfloor n \times limitPercent / 100 \rfloor}{c = floor(n * limitPercent / 100)}
divides the values of K into a tolerable range (K <= c) and an excess range
(K > c). \code{boundary} gives, for every sample size i = 1..n, the number of
marked items among the first i draws at which the excess range is accepted:
the point where the posterior odds of the excess range reach the prior odds
divided by \code{oddsPercent / 100}. The last element is always c + 1.

The posterior is carried in x87 80-bit extended precision; the result is the
same, bit for bit, as that of the x86-64 plug-in and the command-line tool.
}
\usage{
boundary(n, limitPercent, oddsPercent, weights = NULL, prior = NULL)
}
\arguments{
  \item{n}{the population size N: a single number from 1 to 2147483647. A
    fractional value is truncated toward zero (10.9 means 10 items).}
  \item{limitPercent}{a single number, the percentage that fixes the split
    count; floor(n * limitPercent / 100) must lie from -1 (empty tolerable
    range) to n (empty excess range).}
  \item{oddsPercent}{a single number, the percentage that divides the prior
    odds. Any value is accepted, also 0, negative, \code{NaN} and
    \code{Inf}; the arithmetic decides what they give.}
  \item{weights}{\code{NULL} for the uniform prior, or the prior weights of
    K = 0..n, w[0] first: at least n + 1 values, of which the first n + 1 are
    used.}
  \item{prior}{instead of \code{weights}, a prior from what is known: an
    object made by \code{\link{prior}} for the same \code{n} and
    \code{limitPercent}, or its statement as a string (\code{"sample:2,120"},
    \code{"impartial"}, \code{"excess:0.3"}); \code{"uniform"} is the
    uniform prior without weights.}
}
\details{
Each argument may be an integer, double or logical vector (\code{TRUE} is 1,
\code{FALSE} is 0); integers and logicals are converted to doubles exactly.
Anything else, a factor included, is refused.

Missing values: an \code{NA} population size is refused; an \code{NA}
\code{limitPercent} gives no split count and is refused; an \code{NA}
\code{oddsPercent}, and \code{NA} among the weights, enter the arithmetic as
\code{NaN}, as they would in the plug-in.
}
\value{
A double vector of length n: element i is the boundary for sample size i.
}
\section{Conditions}{
Every refusal is an error of class \code{"ornivel_error"} with a subclass
naming the fault, and a message naming the argument and what was expected:
\describe{
  \item{\code{ornivel_invalid_input_type}}{an argument is not an integer,
    double or logical vector (or \code{NULL}, for \code{weights}).}
  \item{\code{ornivel_invalid_input_length}}{\code{n}, \code{limitPercent}
    or \code{oddsPercent} does not hold exactly one value.}
  \item{\code{ornivel_invalid_population_size}}{\code{n} is \code{NA},
    \code{NaN}, infinite, below 1 after truncation, or above 2147483647.}
  \item{\code{ornivel_split_count_out_of_range}}{the split count is not a
    number from -1 to n.}
  \item{\code{ornivel_too_few_weights}}{\code{weights} holds fewer than
    n + 1 values.}
  \item{\code{ornivel_conflicting_prior_arguments}}{both \code{prior} and
    \code{weights} are given.}
  \item{\code{ornivel_prior_mismatch}}{\code{prior} was made for another
    \code{n} or \code{limitPercent}.}
  \item{\code{ornivel_out_of_memory}}{the result or the posterior table of
    n + 1 extended-precision values cannot be allocated.}
}
}
\examples{
# Population of 10, split count 2, prior odds divided by 0.5
boundary(10, 20, 50)

# A prior that rules out K < 4
boundary(10, 30, 5, weights = c(0, 0, 0, 0, rep(1, 7)))

# Telling the faults apart
tryCatch(boundary(10, 200, 5),
         ornivel_split_count_out_of_range = function(e) conditionMessage(e))
}
\keyword{distribution}
