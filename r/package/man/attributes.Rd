\name{attributesSize}
\alias{attributesSize}
\alias{attributesBound}
\alias{print.ornivel_attributes_size}
\alias{summary.ornivel_attributes_size}
\alias{print.summary.ornivel_attributes_size}
\alias{print.ornivel_attributes_bound}
\alias{summary.ornivel_attributes_bound}
\alias{print.summary.ornivel_attributes_bound}
\title{Fixed-size attribute plans and upper deviation limits}
\description{
The classical fixed-size sample for a test of controls, in the auditor's
terms: the sample size for a confidence, a tolerable and an expected rate of
deviation, and the upper deviation limit of a sample with the conclusion.
Every percentage is read as the decimal written: a string as it stands
(\code{"3.5"} is exactly 7/200), a number as the shortest decimal that gives
it back. Every count is decided in exact arithmetic.
}
\usage{
attributesSize(confidencePercent, tolerablePercent, expectedPercent = 0,
               population = NULL, method = NULL)
attributesBound(confidencePercent, drawn, deviations, population = NULL,
                method = NULL, tolerablePercent = NULL)
\method{print}{ornivel_attributes_size}(x, ...)
\method{summary}{ornivel_attributes_size}(object, ...)
\method{print}{ornivel_attributes_bound}(x, ...)
\method{summary}{ornivel_attributes_bound}(object, ...)
}
\arguments{
  \item{confidencePercent}{the confidence, above 0 and below 100; the
    sampling risk is 100 minus it.}
  \item{tolerablePercent}{the tolerable rate of deviation, above 0 and below
    100; for \code{attributesBound}, optional: with it, the conclusion.}
  \item{expectedPercent}{the expected rate of deviation, from 0 to below the
    tolerable rate.}
  \item{population}{the population size N, or \code{NULL} for none.}
  \item{method}{\code{"hypergeometric"} (the default with a population),
    \code{"binomial"} (the default without) or \code{"poisson"}.}
  \item{drawn, deviations}{the sample size n and the deviations k found.}
  \item{x, object}{a result.}
  \item{...}{unused.}
}
\details{
Sample size: x = ceil(n * expected), exactly; n is the least n with x < n at
which P(X <= x) <= 1 - confidence, X being Hypergeometric(N, K_t, n) with
K_t = ceil(N * tolerable), Binomial(n, tolerable) or Poisson(n * tolerable).

Upper limit: binomial, the p with P(X <= k | n, p) = 1 - confidence
(one-sided Clopper-Pearson); Poisson, lambda / n with P(X <= k | lambda) =
1 - confidence; hypergeometric, the largest K with P(X <= k | N, K, n) >
1 - confidence, the last K the sample does not rule out, and K / N.

Conclusion: the sample supports the tolerable rate at the stated confidence
when the upper limit is at most the tolerable rate; the sampling risk is
1 - confidence.
}
\value{
A list of class \code{"ornivel_attributes_size"} with \code{method},
\code{sampleSize}, \code{allowedDeviations}, \code{tolerableCount}
(hypergeometric), \code{riskAtTolerable}, the percentages read as decimal
strings, \code{conclusion}, and \code{text} and \code{json}, the command-line
tool's output; or of class \code{"ornivel_attributes_bound"} with
\code{upperBoundRate}, \code{upperBoundK} (hypergeometric),
\code{supported} and \code{conclusion} (\code{NULL} without a tolerable
rate), \code{text} and \code{json}.
}
\examples{
plan <- attributesSize(95, 5, 1)
plan$sampleSize   # 93
summary(attributesBound(90, 102, 2, population = 1200, tolerablePercent = 5))
}
