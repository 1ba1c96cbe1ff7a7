boundary <- function(n, limitPercent, oddsPercent, weights = NULL, prior = NULL) {
  weights <- prior_weights(prior, weights, n, limitPercent, sys.call())
  ornivel_result(
    .Call(ornivel_boundary_call, n, limitPercent, oddsPercent, weights),
    sys.call()
  )
}
