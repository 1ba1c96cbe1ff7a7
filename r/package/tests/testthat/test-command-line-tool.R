# The package against this deliverable's command-line tool over a grid of
# inputs, uniform and weighted: the same core, so the same bits. The build
# names the tool in ORNIVEL_CLI; elsewhere these tests skip.

tool_boundary <- function(tool, n, limitPercent, oddsPercent, weights = NULL) {
  numbers <- function(x) sprintf("%.17g", x)
  arguments <- c("--format", "values")
  input <- NULL
  if (!is.null(weights)) {
    arguments <- c(arguments, "--weights", "-")
    input <- paste(numbers(weights), collapse = " ")
  }
  arguments <- c(arguments, "--", n, numbers(limitPercent), numbers(oddsPercent))
  # Standard error (a warning about the prior) is not part of the result.
  output <- system2(tool, arguments, stdout = TRUE, stderr = FALSE, input = input)
  expect_null(attr(output, "status"))
  as.numeric(strsplit(output, " ", fixed = TRUE)[[1]])
}

test_that("the uniform prior agrees with the command-line tool", {
  tool <- Sys.getenv("ORNIVEL_CLI")
  skip_if(tool == "", "ORNIVEL_CLI does not name the command-line tool")
  grid <- expand.grid(n = c(1, 2, 7, 33, 250, 1000), limitPercent = c(0, 4.5, 20, 50, 99.9),
                      oddsPercent = c(0.5, 5, 50, 100, 300))
  for (i in seq_len(nrow(grid))) {
    case <- grid[i, ]
    expect_same_bits(boundary(case$n, case$limitPercent, case$oddsPercent),
                     tool_boundary(tool, case$n, case$limitPercent, case$oddsPercent),
                     label = paste(case, collapse = " "))
  }
})

test_that("weighted priors agree with the command-line tool", {
  tool <- Sys.getenv("ORNIVEL_CLI")
  skip_if(tool == "", "ORNIVEL_CLI does not name the command-line tool")
  set.seed(13)
  for (n in c(3, 10, 40, 200)) {
    for (shape in 1:3) {
      weights <- switch(shape, runif(n + 1), rexp(n + 1) * 1e-200,
                        dbinom(0:n, n, 0.1) * sample(0:1, n + 1, replace = TRUE))
      expect_same_bits(suppressWarnings(boundary(n, 15, 20, weights)),
                       tool_boundary(tool, n, 15, 20, weights),
                       label = paste("n", n, "shape", shape))
    }
  }
})
