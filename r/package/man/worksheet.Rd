\name{worksheet}
\alias{worksheet}
\title{The worksheet: one row per draw, the boundary, a column to fill in}
\description{
One row per draw with the boundary b[i] and an empty column \code{marked}
for the auditor to set to 1 (marked) or 0 (not marked); with a population,
the item's id in the order of \code{\link{select}(population, seed)}.
}
\usage{
worksheet(n, limitPercent, oddsPercent, weights = NULL, population = NULL,
          seed = NULL, prior = NULL, idColumn = NULL)
}
\arguments{
  \item{prior}{instead of \code{weights}, a prior as for \code{\link{boundary}}.}
  \item{n, limitPercent, oddsPercent, weights}{as for \code{\link{boundary}}.}
  \item{population, seed, idColumn}{as for \code{\link{select}}; the population must
    hold n items.}
}
\value{
A data frame with the columns \code{draw}, \code{id} (with a population),
\code{boundary} and \code{marked} (\code{NA}), and an attribute \code{plan}
holding n, the percentages, the prior and the seed.
}
\examples{
sheet <- worksheet(10, 20, 5, population = LETTERS[1:10], seed = 42)
sheet$marked[1:3] <- c(0L, 1L, 1L)
evaluate(10, 20, 5, findings = sheet$marked)
}
