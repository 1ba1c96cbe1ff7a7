prior <- function(n, limitPercent, method, ...) {
  parameters <- c(...)
  if (is.null(parameters)) parameters <- numeric(0)
  found <- ornivel_result(
    .Call(ornivel_prior_call, n, limitPercent, method, parameters),
    sys.call()
  )
  structure(
    c(list(n = as.integer(trunc(n)), limitPercent = as.double(limitPercent), method = method,
           parameters = as.double(parameters)),
      found),
    class = "ornivel_prior"
  )
}

# The weights a call's prior argument gives: NULL for the uniform prior.
prior_weights <- function(prior, weights, n, limitPercent, call) {
  if (is.null(prior)) return(weights)
  if (!is.null(weights)) {
    stop(ornivel_condition("conflicting_prior_arguments",
                           "prior and weights: give one or the other", call))
  }
  if (is.character(prior) && length(prior) == 1L && !is.na(prior)) {
    parts <- strsplit(prior, ":", fixed = TRUE)[[1]]
    values <- if (length(parts) > 1L) strsplit(parts[2], ",", fixed = TRUE)[[1]] else character(0)
    numbers <- suppressWarnings(as.double(values))
    if (anyNA(numbers) && !all(values[is.na(numbers)] %in% c("NA", "NaN"))) {
      stop(ornivel_condition("invalid_prior_parameter", paste0(
        "prior: expected a statement like \"sample:2,120\"; \"", prior, "\" has a parameter ",
        "that is not a number"), call))
    }
    prior <- do.call(ornivel::prior, c(list(n, limitPercent, parts[1]), as.list(numbers)))
  } else if (!inherits(prior, "ornivel_prior")) {
    stop(ornivel_condition("invalid_input_type", paste0(
      "prior: expected a prior made by prior() or a statement like \"sample:2,120\"; got ",
      class(prior)[1]), call))
  } else if (!identical(prior$n, as.integer(trunc(n))) ||
             !identical(prior$limitPercent, as.double(limitPercent))) {
    stop(ornivel_condition("prior_mismatch", paste0(
      "prior: made for n = ", prior$n, ", limitPercent = ", format(prior$limitPercent, digits = 17),
      "; the call has n = ", format(n), ", limitPercent = ", format(limitPercent, digits = 17)),
      call))
  }
  if (identical(prior$method, "uniform")) NULL else prior$weights
}

print.ornivel_prior <- function(x, ...) {
  cat("Prior over K = 0..", x$n, " (split count c = ", x$splitCount, "): ", x$words, "\n", sep = "")
  invisible(x)
}

summary.ornivel_prior <- function(object, ...) {
  structure(object, class = c("summary.ornivel_prior", class(object)))
}

print.summary.ornivel_prior <- function(x, ...) {
  c <- x$splitCount
  cat("Prior over K = 0..", x$n, ", limit ", format(x$limitPercent), " %: split count c = ", c,
      "\n", sep = "")
  cat("  ", x$family, if (!is.null(x$solved)) paste0(", ", names(x$solved), " found: ",
                                                      format(x$solved, digits = 6)), "\n", sep = "")
  if (!is.null(x$earlierSample)) {
    cat("  as if ", format(x$earlierSample[["marked"]], digits = 6), " marked in ",
        format(x$earlierSample[["items"]], digits = 6), " items had been seen\n", sep = "")
  }
  cat("  P(K <= ", c, "), the tolerable range: ", format(x$tolerableProbability, digits = 6),
      "\n", sep = "")
  cat("  prior odds of the excess range: ", format(x$priorOdds, digits = 6), "\n", sep = "")
  cat("  mean K: ", format(x$mean, digits = 6), " (a rate of ",
      format(100 * x$mean / x$n, digits = 4), " %)\n", sep = "")
  cat("  mode K: ", x$mode, "\n", sep = "")
  cat("  95 % upper bound for K: ", x$upperBound, " (a rate of ",
      format(100 * x$upperBound / x$n, digits = 4), " %)\n", sep = "")
  invisible(x)
}

plot.ornivel_prior <- function(x, ...) {
  k <- seq.int(0L, x$n)
  probability <- x$weights / sum(x$weights)
  graphics::plot(k, probability, type = if (x$n <= 200) "h" else "l",
                 xlab = "K, marked items in the population", ylab = "prior probability of K",
                 main = x$words, cex.main = 0.8, ...)
  graphics::abline(v = x$splitCount + 0.5, lty = 2, col = "red")
  invisible(x)
}
