# Every refusal is an ornivel_error with a subclass per fault, and a message
# that names the argument and what was expected.

expect_refusal <- function(call, fault, message) {
  condition <- tryCatch(call, ornivel_error = identity)
  expect_s3_class(condition, c(paste0("ornivel_", fault), "ornivel_error", "error", "condition"), exact = TRUE)
  expect_match(conditionMessage(condition), message, fixed = TRUE)
  expect_identical(as.character(conditionCall(condition)[[1]]), "boundary")
}

test_that("each fault has its own class and words", {
  cases <- list(
    list(quote(boundary("10", 20, 5)), "invalid_input_type",
         "n: expected a single number (integer, double or logical); got an object of type 'character'"),
    list(quote(boundary(factor(10), 20, 5)), "invalid_input_type", "n: expected a single number (integer, double or logical); got a factor"),
    list(quote(boundary(10, list(20), 5)), "invalid_input_type", "limitPercent: expected a single number"),
    list(quote(boundary(10, 20, NULL)), "invalid_input_type", "oddsPercent: expected a single number (integer, double or logical); got NULL"),
    list(quote(boundary(10, 20, 5+0i)), "invalid_input_type", "oddsPercent: expected a single number"),
    list(quote(boundary(10, 20, 5, weights = letters)), "invalid_input_type",
         "weights: expected NULL (the uniform prior) or the prior weights of K = 0..n as integer, double or logical values; got an object of type 'character'"),
    list(quote(boundary(c(10, 20), 20, 5)), "invalid_input_length", "n: expected a single number; got 2 values"),
    list(quote(boundary(10, numeric(0), 5)), "invalid_input_length", "limitPercent: expected a single number; got 0 values"),
    list(quote(boundary(0, 20, 5)), "invalid_population_size", "n: expected a population size of at least 1 item; got 0"),
    list(quote(boundary(0.5, 20, 5)), "invalid_population_size", "got 0.5, which truncates to 0"),
    list(quote(boundary(-3L, 20, 5)), "invalid_population_size", "at least 1 item; got -3"),
    list(quote(boundary(2147483648, 20, 5)), "invalid_population_size", "n: expected a population size of at most 2147483647 items; got 2147483648"),
    list(quote(boundary(Inf, 20, 5)), "invalid_population_size", "at most 2147483647 items; got Inf"),
    list(quote(boundary(NaN, 20, 5)), "invalid_population_size", "n: expected the population size, a whole number of items from 1 up; got NaN"),
    list(quote(boundary(NA_integer_, 20, 5)), "invalid_population_size", "got NA"),
    list(quote(boundary(NA, 20, 5)), "invalid_population_size", "got NA"),
    list(quote(boundary(FALSE, 20, 5)), "invalid_population_size", "at least 1 item; got 0"),
    list(quote(boundary(10, 110, 5)), "split_count_out_of_range",
         "limitPercent: expected a percentage whose split count floor(n * limitPercent / 100) lies from -1 to n = 10; got 110, which gives split count 11 (for n = 10, limitPercent from about -10 up to below 110)"),
    list(quote(boundary(10, -10.5, 5)), "split_count_out_of_range", "which gives split count -2"),
    list(quote(boundary(10, NaN, 5)), "split_count_out_of_range", "got NaN, which is not a number"),
    list(quote(boundary(10, NA, 5)), "split_count_out_of_range", "got NA, which is not a number"),
    list(quote(boundary(10, 20, 5, weights = rep(1, 10))), "too_few_weights",
         "weights: expected at least n+1 = 11 prior weights (K = 0..10); got 10"),
    list(quote(boundary(10, 20, 5, weights = numeric(0))), "too_few_weights", "got 0")
  )
  for (case in cases) {
    expect_refusal(eval(case[[1]]), case[[2]], case[[3]])
  }
})

test_that("the edges of the accepted ranges are accepted", {
  expect_length(boundary(10, 110 - 1e-13, 5), 10)  # split count 10 = n
  expect_length(boundary(10, -10, 5), 10)          # split count -1
  expect_length(boundary(1, 0, 5), 1)
  expect_length(boundary(10, 20, 5, weights = rep(1, 11)), 10)
})

test_that("tryCatch tells the faults apart", {
  fault_of <- function(call) {
    tryCatch(call,
             ornivel_invalid_population_size = function(e) "population",
             ornivel_split_count_out_of_range = function(e) "split",
             ornivel_error = function(e) "other")
  }
  expect_identical(fault_of(boundary(0, 20, 5)), "population")
  expect_identical(fault_of(boundary(10, 200, 5)), "split")
  expect_identical(fault_of(boundary(10, 20, 5, weights = 1)), "other")
})

test_that("an impossible n is an out-of-memory condition, for the result and for the table", {
  skip_on_os(c("windows", "mac"))
  code <- paste(
    "fault <- function(n) tryCatch({ornivel::boundary(n, 50, 5); 'computed'},",
    "  ornivel_out_of_memory = function(e) conditionMessage(e))",
    "cat(fault(2e8), fault(6e7), sep = '\\n')", sep = "\n")
  output <- run_fresh_r(code, address_space_kib = 1400 * 1024)
  expect_match(output, "out of memory: n = 200000000 needs about 4577.6 MiB", fixed = TRUE, all = FALSE)
  expect_match(output, "out of memory: n = 60000000 needs about 1373.3 MiB", fixed = TRUE, all = FALSE)
})

test_that("a call beyond the machine's memory is refused with the figures", {
  skip_on_os(c("windows", "mac"))
  meminfo <- readLines("/proc/meminfo")
  kib <- function(name) {
    line <- grep(paste0("^", name, ":"), meminfo, value = TRUE)
    if (length(line) == 0) 0 else as.numeric(strsplit(trimws(sub("^[^:]*:", "", line)), " ")[[1]][[1]])
  }
  # 2^31 - 1 items hold 96 GiB: the table, the walk's history and the result.
  skip_if((kib("MemAvailable") + kib("SwapFree")) * 1024 >= 96 * 2^30,
          "this machine has the memory of the largest n available")
  for (call in list(quote(boundary(2147483647, 5, 5)), quote(plan(2147483647, 5, 5, k = 0)))) {
    condition <- tryCatch(eval(call), ornivel_out_of_memory = identity)
    expect_s3_class(condition, "ornivel_out_of_memory")
    expect_match(conditionMessage(condition),
                 "out of memory: n = 2147483647 needs about 98304.0 MiB (the posterior table 32768.0",
                 fixed = TRUE)
    expect_match(conditionMessage(condition), "MiB this machine has available (free memory and swap)",
                 fixed = TRUE)
  }
})
