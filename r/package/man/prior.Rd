\name{prior}
\alias{prior}
\alias{print.ornivel_prior}
\alias{summary.ornivel_prior}
\alias{print.summary.ornivel_prior}
\alias{plot.ornivel_prior}
\title{A prior over the number of marked items from what is known}
\description{
Translates a statement of what is known into a beta-binomial prior over
K = 0..n, the conjugate family of sampling without replacement, and its
weights, for the \code{prior} argument of \code{\link{boundary}} and
\code{\link{plan}}. The split count c = floor(n * limitPercent / 100) is the
boundary's.
}
\usage{
prior(n, limitPercent, method, ...)
\method{print}{ornivel_prior}(x, ...)
\method{summary}{ornivel_prior}(object, ...)
\method{plot}{ornivel_prior}(x, ...)
}
\arguments{
  \item{n, limitPercent}{as for \code{\link{boundary}}.}
  \item{method}{the prior, a single string:
    \describe{
      \item{\code{"uniform"}}{every K weighs the same.}
      \item{\code{"beta-binomial"}, alpha, beta}{alpha > 0, beta > 0; as if
        alpha - 1 marked in alpha + beta - 2 items had been seen.}
      \item{\code{"sample"}, k, m, f}{an earlier sample of m items with k
        marked, weighed by 0 < f <= 1 (default 1): beta-binomial(1 + f k,
        1 + f (m - k)), as if f k marked in f m items had been seen.}
      \item{\code{"impartial"}}{beta-binomial(1, beta) with beta found so that
        P(K <= c) = 1/2: as if 0 marked in beta - 1 items had been seen.}
      \item{\code{"excess"}, p}{beta-binomial(1, beta) with P(K > c) = p,
        0 < p < 1: as if 0 marked in beta - 1 items had been seen.}
      \item{\code{"expected"}, rate, confidence}{beta-binomial(1 + rate m,
        1 + (1 - rate) m) with m found so that P(K <= c) = confidence, its mode
        at the expected rate, 0 <= rate < limitPercent / 100: as if rate m
        marked in m items had been seen.}
    }}
  \item{...}{the method's parameters, numbers in the order above.}
  \item{x, object}{a prior made by \code{prior}.}
}
\details{
The weights are the beta-binomial probabilities times one factor (the
largest weight is 1), made by the ratio recursion in extended precision from
the mode outward; they are the same bits as those of \code{ornivel prior} on
the command line, the \code{OrnivelPrior} plug-in and the Python package.
beta and m are found by a bisection over the doubles, the same on every
build. A weight below 2^-1022 is 0.
}
\value{
An object of class \code{"ornivel_prior"}: a list with \code{weights} (n + 1
values; all ones for the uniform prior), \code{splitCount}, \code{alpha},
\code{beta}, \code{solved} (the beta or m found, named, or \code{NULL}),
\code{tolerableProbability} P(K <= c), \code{priorOdds} P(K > c) / P(K <=
c), \code{mean}, \code{mode}, \code{upperBound} (the smallest K with P(K <=
upperBound) >= 95 \%), \code{earlierSample} (\code{c(marked, items)} or
\code{NULL}) and \code{words}. \code{print} shows it in words,
\code{summary} in full, \code{plot} draws it with c marked.
}
\section{Conditions}{
Errors of class \code{"ornivel_error"} as for \code{\link{boundary}}, and
\code{ornivel_invalid_prior_method} (a method that is not known),
\code{ornivel_invalid_prior_parameter_count},
\code{ornivel_invalid_prior_parameter} (out of its range, \code{NA},
\code{NaN} or infinite), \code{ornivel_unreachable_prior} (no prior of the
family meets the statement) and \code{ornivel_split_count_out_of_range}
(also for a split count of -1 or n where the prior weighs both ranges).
}
\examples{
# Last year 2 of 120 sampled items were marked
p <- prior(250, 2.8, "sample", 2, 120)
p
summary(p)
boundary(250, 2.8, 5, prior = p)
boundary(250, 2.8, 5, prior = "impartial")
tryCatch(prior(250, 2.8, "excess", 1),
         ornivel_invalid_prior_parameter = function(e) conditionMessage(e))
}
\keyword{distribution}
