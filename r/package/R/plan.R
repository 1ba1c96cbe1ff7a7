plan <- function(n, limitPercent, oddsPercent, weights = NULL, sampleSize = n, k = NULL,
                 kGrid = NULL, progress = FALSE) {
  watch <- ornivel_watch(progress, sys.call())
  on.exit(watch$close())
  # A sampleSize not given is n as the native code reads it (truncated).
  columns <- ornivel_result(
    .Call(ornivel_plan_call, n, limitPercent, oddsPercent, weights,
          if (missing(sampleSize)) NULL else sampleSize, k, kGrid, watch$report),
    sys.call(), watch
  )
  structure(columns, class = "data.frame", row.names = c(NA_integer_, -length(columns$K)))
}
