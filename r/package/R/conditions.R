# The conditions the package signals. Every fault is an error of class
# "ornivel_error" with a subclass naming the fault ("ornivel_" and the name the
# R code or the native code gives it), so that tryCatch can handle each one on
# its own. The classes, each with its cause and the identifiers of the same
# fault in the plug-ins and ornivel serve, are entries of the one catalogue of
# errors (errors/include/ornivel/errors.h, shown in the guide's reference of
# errors); a test (tests/errors/) holds the names signalled here, in R/ and in
# src/, to it, so a new class goes into the catalogue too.

# A warning, not an error: prior weights that are no proper prior (all zero,
# not numbers, negative or infinite, none on one side of c), class
# "ornivel_degenerate_prior" (and "ornivel_warning"). The native code hands
# its words over as the result's attribute "priorWarning".
ornivel_prior_checked <- function(result, call) {
  text <- attr(result, "priorWarning", exact = TRUE)
  if (is.null(text)) return(result)
  attr(result, "priorWarning") <- NULL
  warning(structure(
    class = c("ornivel_degenerate_prior", "ornivel_warning", "warning", "condition"),
    list(message = text, call = call)
  ))
  result
}

ornivel_condition <- function(fault, message, call) {
  structure(
    class = c(paste0("ornivel_", fault), "ornivel_error", "error", "condition"),
    list(message = message, call = call)
  )
}

# The native entry points return either their result or
# list(condition, message) for a fault. A watched call that stopped ends
# with R's interrupt, or with the error of the progress function.
ornivel_result <- function(result, call, watch = NULL) {
  if (is.list(result) && identical(names(result), c("condition", "message"))) {
    if (result$condition == "interrupted") ornivel_interrupt()
    if (result$condition == "stopped_by_progress" && !is.null(watch$error)) stop(watch$error)
    stop(ornivel_condition(result$condition, result$message, call))
  }
  result
}
