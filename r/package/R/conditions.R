# The conditions the package signals. Every fault is an error of class
# "ornivel_error" with a subclass naming the fault, so that tryCatch can
# handle each one on its own:
#   ornivel_invalid_input_type     an argument is not integer, double or logical
#   ornivel_invalid_input_length   n, limitPercent or oddsPercent is not a single value
#   ornivel_invalid_population_size
#   ornivel_split_count_out_of_range
#   ornivel_too_few_weights
#   ornivel_sample_size_out_of_range    (plan)
#   ornivel_marked_count_out_of_range   (plan)
#   ornivel_no_marked_counts            (plan)
#   ornivel_grid_count_out_of_range     (plan)
#   ornivel_conflicting_k_arguments     (plan)
#   ornivel_invalid_prior_method            (prior) a method that is not known
#   ornivel_invalid_prior_parameter_count   (prior) too few or too many parameters
#   ornivel_invalid_prior_parameter         (prior) a parameter out of its range, NA, NaN or Inf
#   ornivel_unreachable_prior               (prior) no prior of the family meets the statement
#   ornivel_conflicting_prior_arguments     (boundary, plan) both prior and weights
#   ornivel_prior_mismatch                  (boundary, plan) a prior made for another n or limit
#   ornivel_out_of_memory

ornivel_condition <- function(fault, message, call) {
  structure(
    class = c(paste0("ornivel_", fault), "ornivel_error", "error", "condition"),
    list(message = message, call = call)
  )
}

# The native entry points return either their result or
# list(condition, message) for a fault.
ornivel_result <- function(result, call) {
  if (is.list(result) && identical(names(result), c("condition", "message"))) {
    stop(ornivel_condition(result$condition, result$message, call))
  }
  result
}
