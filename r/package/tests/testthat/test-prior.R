# prior() and the prior argument: the table every front end is held to, the
# summary and its methods, and the classed refusals.

table_line <- function(name) {
  lines <- readLines(test_path("sample_2_120_table.txt"))
  row <- lines[startsWith(lines, paste0(name, " "))]
  as.double(strsplit(substring(row, nchar(name) + 2), " ", fixed = TRUE)[[1]])
}

test_that("sample(2, 120) gives the table's bits", {
  p <- prior(250, 2.8, "sample", 2, 120)
  expect_identical(p$weights, table_line("weights"))
  expect_identical(boundary(250, 2.8, 5, prior = p), table_line("boundary"))
  expect_identical(boundary(250, 2.8, 5, prior = "sample:2,120"), table_line("boundary"))
  expect_identical(plan(250, 2.8, 5, prior = p, k = 0:20),
                   plan(250, 2.8, 5, weights = table_line("weights"), k = 0:20))
})

test_that("the summary and its methods", {
  p <- prior(100, 5, "beta-binomial", 1, 19)
  expect_s3_class(p, "ornivel_prior")
  expect_identical(c(p$splitCount, p$mode), c(5L, 0L))
  expect_identical(p$earlierSample, c(marked = 0, items = 18))
  expect_equal(p$mean, 5)
  excess <- prod((100 - 0:5) / (119 - 0:5))
  expect_equal(p$tolerableProbability, 1 - excess, tolerance = 1e-14)
  expect_output(print(p), "as if 0 marked in 18 items had been seen")
  expect_output(print(summary(p)), "95 % upper bound for K")
  impartial <- prior(1000, 5, "impartial")
  expect_identical(impartial$solved, c(beta = 13.338781924965588))
  file <- tempfile(fileext = ".pdf")
  grDevices::pdf(file)
  expect_invisible(plot(p))
  grDevices::dev.off()
  unlink(file)
  expect_identical(prior(10, 20, "uniform")$weights, rep(1, 11))
  expect_identical(boundary(10, 20, 5, prior = "uniform"), boundary(10, 20, 5))
})

test_that("refusals are classed and name the parameter", {
  cases <- list(
    list(quote(prior(250, 2.8, "sample", 5, 3)), "ornivel_invalid_prior_parameter", "k:"),
    list(quote(prior(250, 2.8, "excess", NA)), "ornivel_invalid_prior_parameter", "p:"),
    list(quote(prior(250, 2.8, "excess", Inf)), "ornivel_invalid_prior_parameter", "p:"),
    list(quote(prior(250, 2.8, "beta-binomial", 1)), "ornivel_invalid_prior_parameter_count",
         "expected 2 parameters"),
    list(quote(prior(250, 2.8, "excess", 0.1, 0.2)), "ornivel_invalid_prior_parameter_count",
         "got 2"),
    list(quote(prior(250, 2.8, "nope")), "ornivel_invalid_prior_method", "method:"),
    list(quote(prior(250, 2.8, 3)), "ornivel_invalid_input_type", "method:"),
    list(quote(prior(250, 2.8, "sample", "2", 120)), "ornivel_invalid_input_type", "..."),
    list(quote(prior(250, 100, "impartial")), "ornivel_split_count_out_of_range", "no excess"),
    list(quote(prior(0, 5, "impartial")), "ornivel_invalid_population_size", "n:"),
    list(quote(prior(100, 5, "expected", 0.04, 0.99)), "ornivel_unreachable_prior",
         "confidence:"),
    list(quote(boundary(250, 2.8, 5, rep(1, 251), prior = "impartial")),
         "ornivel_conflicting_prior_arguments", "give one or the other"),
    list(quote(boundary(100, 2.8, 5, prior = prior(250, 2.8, "impartial"))),
         "ornivel_prior_mismatch", "made for n = 250"),
    list(quote(boundary(250, 2.8, 5, prior = "sample:2,x")), "ornivel_invalid_prior_parameter",
         "not a number"),
    list(quote(plan(250, 2.8, 5, prior = 3)), "ornivel_invalid_input_type", "prior:")
  )
  for (case in cases) {
    condition <- tryCatch(eval(case[[1]]), ornivel_error = function(e) e)
    expect_s3_class(condition, case[[2]])
    expect_match(conditionMessage(condition), case[[3]], fixed = TRUE)
  }
})
