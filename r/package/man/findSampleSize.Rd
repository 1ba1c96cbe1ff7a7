\name{findSampleSize}
\alias{findSampleSize}
\title{The sample size whose plan reaches K with the power asked for}
\description{
The smallest n for which the probability of crossing the boundary within n
draws, for a population with K marked items, reaches \code{power} (it never
falls as n grows; one run of the plan recursion gives it for every n), as
\code{ornivel plan --find-sample-size}.
}
\usage{
findSampleSize(n, limitPercent, oddsPercent, weights = NULL, k = NULL,
               rate = NULL, power, prior = NULL)
}
\arguments{
  \item{prior}{instead of \code{weights}, a prior as for \code{\link{boundary}}.}
  \item{n, limitPercent, oddsPercent, weights}{as for \code{\link{boundary}}.}
  \item{k}{the number of marked items K, a whole number from 0 to n.}
  \item{rate}{instead of \code{k}, a percentage: K = ceiling(n * rate / 100).}
  \item{power}{the probability to reach, above 0 and at most 1.}
}
\value{
A list with \code{markedCount}, \code{power}, \code{sampleSize} (\code{NULL}
when even n = N does not reach it), \code{crossProbability} and
\code{averageDraws} at that n, \code{splitCount} and
\code{averageDrawsAtSplit} (the average draws for K = c, \code{NULL} when c
is outside 0..n).
}
\examples{
findSampleSize(250, 2.8, 5, k = 25, power = 0.95)$sampleSize   # 99
}
