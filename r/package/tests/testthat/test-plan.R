# plan(): the command-line tool's numbers bit for bit, the values of K asked
# for, and a classed refusal for each bad argument.

tool_plan <- function(tool, n, limitPercent, oddsPercent, weights, options) {
  numbers <- function(x) sprintf("%.17g", x)
  arguments <- c("plan", "--format", "csv", options)
  input <- NULL
  if (!is.null(weights)) {
    arguments <- c(arguments, "--weights", "-")
    input <- paste(numbers(weights), collapse = " ")
  }
  arguments <- c(arguments, "--", n, numbers(limitPercent), numbers(oddsPercent))
  # Standard error (a warning about the prior) is not part of the result.
  output <- system2(tool, arguments, stdout = TRUE, stderr = FALSE, input = input)
  expect_null(attr(output, "status"))
  expect_identical(output[[1]], "marked_count,cross_probability,average_draws")
  read.csv(text = output, colClasses = c("integer", "character", "character"))
}

test_that("plan agrees with the command-line tool bit for bit", {
  tool <- Sys.getenv("ORNIVEL_CLI")
  skip_if(tool == "", "ORNIVEL_CLI does not name the command-line tool")
  set.seed(14)
  weights60 <- sample(c(0, 0.5, 1, 3, 1e-200), 61, replace = TRUE)
  cases <- list(
    list("uniform, every K", list(10, 20, 5), c("--k", "0:10")),
    list("weighted, every K", list(10, 30, 5, weights = c(0, 3, 1, 0, 2, 1, 0, 4, 1, 2, 1)),
         c("--k", "0:10")),
    list("n < N, a list of K",
         list(250, 2.8, 5, sampleSize = 100, k = c(0, 4, 7, 8, 12, 16, 25, 50)),
         c("--sample-size", "100", "--k", "0,4,7,8,12,16,25,50")),
    list("a grid", list(1000, 3.3, 5, kGrid = 11), c("--k-grid", "11")),
    list("weighted, n < N, a grid", list(60, 10, 20, weights = weights60, sampleSize = 30, kGrid = 7),
         c("--sample-size", "30", "--k-grid", "7"))
  )
  for (case in cases) {
    arguments <- case[[2]]
    result <- do.call(plan, arguments)
    expected <- tool_plan(tool, arguments[[1]], arguments[[2]], arguments[[3]], arguments$weights,
                          case[[3]])
    expect_identical(names(result), c("K", "crossProbability", "averageDraws"))
    expect_identical(result$K, expected$marked_count, label = case[[1]])
    # R reads the tool's shortest decimals (of which its reader gets a rare
    # one wrong) into the doubles compared here; the cases are fixed, so
    # such a misreading would show on the first run and not come and go.
    expect_same_bits(result$crossProbability, as.numeric(expected$cross_probability),
                     label = paste(case[[1]], "crossProbability"))
    expect_same_bits(result$averageDraws, as.numeric(expected$average_draws),
                     label = paste(case[[1]], "averageDraws"))
  }
})

test_that("the result is a data frame with a row for each K asked for, in that order", {
  every <- plan(12, 25, 5)
  expect_s3_class(every, "data.frame")
  expect_identical(every$K, 0:12)
  expect_identical(row.names(every), as.character(1:13))
  picked <- plan(12, 25, 5, k = c(7, 0, 7, 12))
  expect_identical(picked$K, c(7L, 0L, 7L, 12L))
  expect_same_bits(picked$crossProbability, every$crossProbability[c(8, 1, 8, 13)])
  expect_same_bits(picked$averageDraws, every$averageDraws[c(8, 1, 8, 13)])
  # Integer and logical values, a grid wider than every K, a truncated n.
  expect_identical(plan(12L, 25L, 5L, k = c(7L, 0L, 7L, 12L)), picked)
  expect_identical(plan(12, 25, 5, k = c(FALSE, TRUE))$K, 0:1)
  expect_identical(plan(12, 25, 5, kGrid = 40), every)
  expect_identical(plan(12.5, 25, 5), every)
  expect_identical(plan(12, 25, 5, sampleSize = 12), every)
})

expect_plan_refusal <- function(call, fault, message) {
  condition <- tryCatch(call, ornivel_error = identity)
  expect_s3_class(condition, c(paste0("ornivel_", fault), "ornivel_error", "error", "condition"),
                  exact = TRUE)
  expect_match(conditionMessage(condition), message, fixed = TRUE)
  expect_identical(as.character(conditionCall(condition)[[1]]), "plan")
}

test_that("each bad argument of the plan has its own class and words", {
  cases <- list(
    list(quote(plan(10, 20, 5, sampleSize = 0)), "sample_size_out_of_range",
         "sampleSize: expected the largest number of draws, a whole number from 1 to n = 10; got 0"),
    list(quote(plan(10, 20, 5, sampleSize = 11)), "sample_size_out_of_range", "got 11"),
    list(quote(plan(10, 20, 5, sampleSize = 5.5)), "sample_size_out_of_range", "got 5.5"),
    list(quote(plan(10, 20, 5, sampleSize = NA)), "sample_size_out_of_range", "got NA"),
    list(quote(plan(10, 20, 5, sampleSize = "5")), "invalid_input_type", "sampleSize: expected a single number"),
    list(quote(plan(10, 20, 5, sampleSize = 1:2)), "invalid_input_length", "sampleSize: expected a single number; got 2 values"),
    list(quote(plan(10, 20, 5, k = c(0, 11))), "marked_count_out_of_range",
         "k: expected whole numbers of marked items from 0 to n = 10; k[2] is 11"),
    list(quote(plan(10, 20, 5, k = -1L)), "marked_count_out_of_range", "k[1] is -1"),
    list(quote(plan(10, 20, 5, k = c(1, 2.5))), "marked_count_out_of_range", "k[2] is 2.5"),
    list(quote(plan(10, 20, 5, k = c(1, NA))), "marked_count_out_of_range", "k[2] is NA"),
    list(quote(plan(10, 20, 5, k = integer(0))), "no_marked_counts", "k: expected at least one value of K; got none"),
    list(quote(plan(10, 20, 5, k = letters)), "invalid_input_type", "k: expected NULL (every K) or the values of K"),
    list(quote(plan(10, 20, 5, kGrid = 1)), "grid_count_out_of_range",
         "kGrid: expected the number of values of K, a whole number of at least 2"),
    list(quote(plan(10, 20, 5, kGrid = 2.5)), "grid_count_out_of_range", "got 2.5"),
    list(quote(plan(10, 20, 5, kGrid = 2^31)), "grid_count_out_of_range", "got 2147483648"),
    list(quote(plan(10, 20, 5, kGrid = factor(3))), "invalid_input_type", "kGrid: expected a single number"),
    list(quote(plan(10, 20, 5, k = 1, kGrid = 3)), "conflicting_k_arguments", "k and kGrid: give one or the other"),
    list(quote(plan(0, 20, 5)), "invalid_population_size", "n: expected a population size of at least 1 item"),
    list(quote(plan(10, 110, 5)), "split_count_out_of_range", "limitPercent: expected a percentage"),
    list(quote(plan(10, 20, 5, weights = rep(1, 10))), "too_few_weights", "weights: expected at least n+1 = 11")
  )
  for (case in cases) {
    expect_plan_refusal(eval(case[[1]]), case[[2]], case[[3]])
  }
})

test_that("?plan finds the help page", {
  expect_length(help("plan", package = "ornivel"), 1)
})

test_that("an impossible n is an out-of-memory condition", {
  skip_on_os(c("windows", "mac"))
  code <- paste(
    "fault <- tryCatch({ornivel::plan(6e7, 50, 5, k = 0); 'computed'},",
    "  ornivel_out_of_memory = function(e) conditionMessage(e))",
    "cat(fault, ornivel::plan(10, 20, 5, k = 3)$crossProbability, sep = '\\n')", sep = "\n")
  output <- run_fresh_r(code, address_space_kib = 1400 * 1024)
  expect_match(output, "out of memory: n = 60000000 needs about 1373.3 MiB", fixed = TRUE,
               all = FALSE)
  expect_identical(output[length(output)], "1")
})

test_that("a plan carries what it was computed for, and prints, sums up and plots itself", {
  weights <- c(0, 3, 1, 0, 2, 1, 0, 4, 1, 2, 1)
  p <- plan(10.5, 30L, 5, weights = weights, sampleSize = 6, k = c(0, 3, 4, 10))
  expect_s3_class(p, c("ornivel_plan", "data.frame"), exact = TRUE)
  expect_identical(attr(p, "populationSize", exact = TRUE), 10L)
  expect_identical(attr(p, "limitPercent", exact = TRUE), 30)
  expect_identical(attr(p, "oddsPercent", exact = TRUE), 5)
  expect_identical(attr(p, "splitCount", exact = TRUE), 3L)
  expect_identical(attr(p, "sampleSize", exact = TRUE), 6L)
  expect_identical(attr(p, "weights", exact = TRUE), weights)
  expect_null(attr(plan(10, 30, 5), "weights", exact = TRUE))
  expect_identical(attr(plan(10, 30, 5), "sampleSize", exact = TRUE), 10L)

  printed <- capture.output(print(p))
  expect_identical(printed[[1]], "Population N = 10, limit 30 %: split count c = 3 (tolerable K <= 3, excess K > 3)")
  expect_match(printed[[2]], "Odds 5 %, weighted prior; sampling stops at the boundary or after n = 6 draws",
               fixed = TRUE)
  expect_match(printed[[4]], "^ +0 +tolerable")
  expect_match(printed[[6]], "^ +4 +excess")
  summed <- capture.output(print(summary(p)))
  expect_true(any(grepl("Tolerable K: the boundary is reached with probability at most", summed)))
  expect_true(any(grepl("Excess K: the boundary is reached with probability at least", summed)))
  expect_true(any(grepl("of n = 6$", summed)))
  # Rows picked from a plan are still of that plan.
  expect_identical(capture.output(print(p[1:2, ]))[1:2], printed[1:2])

  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_invisible(plot(p))
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  unlink(file)
})

test_that("without k or kGrid the values of K are those of the command-line tool", {
  expect_identical(plan(12, 25, 5)$K, 0:12)
  K <- plan(12000, 3, 5, sampleSize = 300)$K
  expect_true(all(c(360L, 361L) %in% K))
  expect_lte(length(K), 104)
  expect_gte(sum(K <= 721), 25)
  tool <- Sys.getenv("ORNIVEL_CLI")
  skip_if(tool == "", "ORNIVEL_CLI does not name the command-line tool")
  expect_identical(K, tool_plan(tool, 12000, 3, 5, NULL, c("--sample-size", "300"))$marked_count)
})
