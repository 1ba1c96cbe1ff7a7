# Fixed-size attribute plans for a test of controls, in the auditor's terms.
# A percentage is a single number (read as the shortest decimal that gives it
# back) or its decimal as a string ("3.5" is exactly 7/200).

attributesSize <- function(confidencePercent, tolerablePercent, expectedPercent = 0,
                           population = NULL, method = NULL) {
  found <- ornivel_result(
    .Call(ornivel_attributes_size_call, confidencePercent, tolerablePercent, expectedPercent,
          population, method),
    sys.call()
  )
  structure(found, class = "ornivel_attributes_size")
}

attributesBound <- function(confidencePercent, drawn, deviations, population = NULL,
                            method = NULL, tolerablePercent = NULL) {
  found <- ornivel_result(
    .Call(ornivel_attributes_bound_call, confidencePercent, drawn, deviations, population,
          method, tolerablePercent),
    sys.call()
  )
  structure(found, class = "ornivel_attributes_bound")
}

print.ornivel_attributes_size <- function(x, ...) {
  cat(x$text)
  invisible(x)
}

print.ornivel_attributes_bound <- function(x, ...) {
  cat(x$text)
  invisible(x)
}

summary.ornivel_attributes_size <- function(object, ...) {
  structure(object, class = c("summary.ornivel_attributes_size", class(object)))
}

summary.ornivel_attributes_bound <- function(object, ...) {
  structure(object, class = c("summary.ornivel_attributes_bound", class(object)))
}

print.summary.ornivel_attributes_size <- function(x, ...) {
  cat("Attribute sample size (", x$method, ")\n", sep = "")
  cat("  confidence ", x$confidencePercent, " %, sampling risk ", x$riskPercent, " %\n", sep = "")
  cat("  tolerable rate ", x$tolerablePercent, " %, expected rate ", x$expectedPercent, " %\n",
      sep = "")
  if (!is.null(x$population)) {
    cat("  population N = ", format(x$population), if (!is.null(x$tolerableCount))
      paste0(", tolerable count K_t = ", format(x$tolerableCount)), "\n", sep = "")
  }
  cat("  sample size n = ", format(x$sampleSize), ", allowed deviations x = ",
      format(x$allowedDeviations), "\n", sep = "")
  cat("  P(X <= x) at the tolerable rate: ", format(x$riskAtTolerable, digits = 6), "\n",
      sep = "")
  cat("  ", x$conclusion, "\n", sep = "")
  invisible(x)
}

print.summary.ornivel_attributes_bound <- function(x, ...) {
  cat("Attribute upper deviation limit (", x$method, ")\n", sep = "")
  cat("  ", format(x$deviations), " deviations in n = ", format(x$drawn), " items",
      if (!is.null(x$population)) paste0(" of N = ", format(x$population)), "\n", sep = "")
  cat("  confidence ", x$confidencePercent, " %, sampling risk ", x$riskPercent, " %\n", sep = "")
  if (!is.null(x$upperBoundK)) {
    cat("  upper limit K = ", format(x$upperBoundK), " (the last K not ruled out)\n", sep = "")
  }
  cat("  upper limit rate: ", format(x$upperBoundRate, digits = 15), "\n", sep = "")
  if (!is.null(x$conclusion)) cat("  ", x$conclusion, "\n", sep = "")
  invisible(x)
}
