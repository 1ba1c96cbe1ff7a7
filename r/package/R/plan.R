plan <- function(n, limitPercent, oddsPercent, weights = NULL, sampleSize = n, k = NULL,
                 kGrid = NULL, prior = NULL) {
  weights <- prior_weights(prior, weights, n, limitPercent, sys.call())
  # A sampleSize not given is n as the native code reads it (truncated).
  columns <- ornivel_result(
    .Call(ornivel_plan_call, n, limitPercent, oddsPercent, weights,
          if (missing(sampleSize)) NULL else sampleSize, k, kGrid),
    sys.call()
  )
  structure(columns, class = "data.frame", row.names = c(NA_integer_, -length(columns$K)))
}
