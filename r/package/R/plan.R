plan <- function(n, limitPercent, oddsPercent, weights = NULL, sampleSize = n, k = NULL,
                 kGrid = NULL, prior = NULL, progress = FALSE) {
  weights <- prior_weights(prior, weights, n, limitPercent, sys.call())
  watch <- ornivel_watch(progress, sys.call())
  on.exit(watch$close())
  # A sampleSize not given is n as the native code reads it (truncated).
  columns <- ornivel_prior_checked(ornivel_result(
    .Call(ornivel_plan_call, n, limitPercent, oddsPercent, weights,
          if (missing(sampleSize)) NULL else sampleSize, k, kGrid, watch$report),
    sys.call(), watch
  ), sys.call())
  splitCount <- attr(columns, "splitCount", exact = TRUE)
  usedSampleSize <- attr(columns, "sampleSize", exact = TRUE)
  attributes(columns) <- list(names = names(columns))
  structure(columns, class = c("ornivel_plan", "data.frame"),
            row.names = c(NA_integer_, -length(columns$K)),
            populationSize = as.integer(n[[1]]), limitPercent = as.numeric(limitPercent[[1]]),
            oddsPercent = as.numeric(oddsPercent[[1]]), splitCount = splitCount,
            sampleSize = usedSampleSize,
            weights = if (is.null(weights)) NULL else as.numeric(weights))
}

# What a plan was computed for, kept as attributes: populationSize,
# limitPercent, oddsPercent, splitCount, sampleSize and weights (NULL for the
# uniform prior). A subset of the rows no longer has them.
planned <- function(x, which) attr(x, which, exact = TRUE)
has_plan_attributes <- function(x) !is.null(planned(x, "splitCount"))

# The lines that say what a plan was computed for.
plan_header <- function(x) {
  c <- planned(x, "splitCount")
  c(sprintf("Population N = %d, limit %s %%: split count c = %d (tolerable K <= %d, excess K > %d)",
            planned(x, "populationSize"), format(planned(x, "limitPercent")), c, c, c),
    sprintf("Odds %s %%, %s prior; sampling stops at the boundary or after n = %d draws",
            format(planned(x, "oddsPercent")),
            if (is.null(planned(x, "weights"))) "uniform" else "weighted", planned(x, "sampleSize")))
}

print.ornivel_plan <- function(x, ...) {
  if (!has_plan_attributes(x)) return(NextMethod())
  cat(plan_header(x), sep = "\n")
  table <- data.frame(K = x$K,
                      range = ifelse(x$K <= planned(x, "splitCount"), "tolerable", "excess"),
                      crossProbability = x$crossProbability, averageDraws = x$averageDraws)
  print(table, row.names = FALSE, ...)
  invisible(x)
}

summary.ornivel_plan <- function(object, ...) {
  if (!has_plan_attributes(object)) return(NextMethod())
  tolerable <- object$K <= planned(object, "splitCount")
  worstOf <- function(rows, pick) {
    if (!any(rows)) return(NULL)
    index <- which(rows)[pick(object$crossProbability[rows])]
    list(K = object$K[[index]], crossProbability = object$crossProbability[[index]])
  }
  structure(
    list(header = plan_header(object), count = nrow(object), range = range(object$K),
         tolerable = worstOf(tolerable, which.max), excess = worstOf(!tolerable, which.min),
         mostDraws = max(object$averageDraws), sampleSize = planned(object, "sampleSize")),
    class = "summary.ornivel_plan"
  )
}

print.summary.ornivel_plan <- function(x, ...) {
  cat(x$header, sep = "\n")
  cat(sprintf("%d values of K, from %d to %d\n", x$count, x$range[[1]], x$range[[2]]))
  if (!is.null(x$tolerable)) {
    cat(sprintf("Tolerable K: the boundary is reached with probability at most %.6g (K = %d)\n",
                x$tolerable$crossProbability, x$tolerable$K))
  }
  if (!is.null(x$excess)) {
    cat(sprintf("Excess K: the boundary is reached with probability at least %.6g (K = %d)\n",
                x$excess$crossProbability, x$excess$K))
  }
  cat(sprintf("Average draws: at most %.6g, of n = %d\n", x$mostDraws, x$sampleSize))
  invisible(x)
}

# Both curves against K: the probability on the left axis, the average
# number of draws (scaled to n) on the right, c as a dashed line.
plot.ornivel_plan <- function(x, y, ...) {
  if (!has_plan_attributes(x)) return(NextMethod())
  order <- order(x$K)
  k <- x$K[order]
  n <- planned(x, "sampleSize")
  c <- planned(x, "splitCount")
  graphics::plot(k, x$crossProbability[order], type = "o", pch = 20, col = "steelblue",
                 ylim = c(0, 1), xlab = "marked items in the population, K",
                 ylab = "probability that the boundary is reached",
                 main = sprintf("N = %d, limit %s %%, odds %s %%, n = %d", planned(x, "populationSize"),
                                format(planned(x, "limitPercent")), format(planned(x, "oddsPercent")), n),
                 ...)
  graphics::lines(k, x$averageDraws[order] / n, type = "o", pch = 20, col = "darkorange")
  graphics::axis(4, at = seq(0, 1, by = 0.25), labels = format(seq(0, 1, by = 0.25) * n))
  graphics::mtext("average number of items drawn", side = 4, line = 2)
  graphics::abline(v = c, lty = 2, col = "grey40")
  graphics::legend("right", legend = c("P(boundary reached)", "average draws"),
                   col = c("steelblue", "darkorange"), lty = 1, pch = 20, bty = "n")
  invisible(x)
}
