boundary <- function(n, limitPercent, oddsPercent, weights = NULL, prior = NULL,
                     progress = FALSE) {
  weights <- prior_weights(prior, weights, n, limitPercent, sys.call())
  watch <- ornivel_watch(progress, sys.call())
  on.exit(watch$close())
  ornivel_prior_checked(
    ornivel_result(
      .Call(ornivel_boundary_call, n, limitPercent, oddsPercent, weights, watch$report),
      sys.call(), watch
    ),
    sys.call()
  )
}
