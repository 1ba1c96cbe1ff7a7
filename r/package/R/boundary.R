boundary <- function(n, limitPercent, oddsPercent, weights = NULL) {
  ornivel_prior_checked(
    ornivel_result(.Call(ornivel_boundary_call, n, limitPercent, oddsPercent, weights), sys.call()),
    sys.call()
  )
}
