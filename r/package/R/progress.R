# The progress argument of boundary() and plan(), and the interrupt a
# stopped computation ends with.

# A watch for progress: FALSE or NULL (nothing), TRUE (a text progress bar
# on standard error) or a function of the fraction done. report is what the
# native code calls (NULL for nothing); it answers FALSE, keeping the error,
# when the user's function fails.
ornivel_watch <- function(progress, call) {
  state <- new.env(parent = emptyenv())
  state$error <- NULL
  state$close <- function() invisible(NULL)
  show <- NULL
  if (isTRUE(progress)) {
    # Drawn from the first report on: work shorter than that shows nothing.
    bar <- NULL
    show <- function(fraction) {
      if (is.null(bar)) bar <<- utils::txtProgressBar(min = 0, max = 1, style = 3, file = stderr())
      utils::setTxtProgressBar(bar, fraction)
    }
    state$close <- function() {
      if (!is.null(bar)) {
        utils::setTxtProgressBar(bar, 1)
        close(bar)
      }
    }
  } else if (is.function(progress)) {
    show <- progress
  } else if (!is.null(progress) && !identical(progress, FALSE)) {
    stop(ornivel_condition(
      "invalid_input_type",
      paste0("progress: expected TRUE, FALSE or a function of the fraction done; got ",
             class(progress)[1]),
      call
    ))
  }
  state$report <- if (is.null(show)) NULL else function(fraction) {
    tryCatch({
      show(fraction)
      TRUE
    }, error = function(e) {
      state$error <- e
      FALSE
    })
  }
  state
}

# R's own interrupt condition, as Ctrl-C raises it: handlers of class
# "interrupt" see it, and without one the evaluation returns to the top level.
ornivel_interrupt <- function() {
  signalCondition(structure(class = c("interrupt", "condition"),
                            list(message = "", call = NULL)))
  invokeRestart("abort")
}
