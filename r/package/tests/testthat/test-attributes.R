# attributesSize() and attributesBound(): the published values, the tool's
# JSON byte for byte, percentages read as the decimals written, printing and
# the conditions of refusals.

test_that("the published sample sizes and limits come out", {
  expect_equal(attributesSize(95, 5)$sampleSize, 59)
  expect_equal(attributesSize(95, 5, 1)$sampleSize, 93)
  plan <- attributesSize(90, 5, 1.5, population = 1200)
  expect_identical(plan$method, "hypergeometric")
  expect_equal(c(plan$sampleSize, plan$allowedDeviations, plan$tolerableCount), c(102, 2, 60))
  kept <- vapply(0:3, function(k) attributesBound(90, 102, k, population = 1200)$upperBoundK, 0)
  expect_equal(kept, c(25, 43, 59, 75))
  expect_equal(attributesBound(95, 145, 3)$upperBoundRate, 0.0526026, tolerance = 1e-6)
})

test_that("the JSON is the tool's", {
  cli <- Sys.getenv("ORNIVEL_CLI")
  skip_if(cli == "", "ORNIVEL_CLI is not set")
  tool <- function(...) {
    paste0(paste(system2(strsplit(cli, " ")[[1]][1],
                         c(strsplit(cli, " ")[[1]][-1], "attributes", ..., "-f", "json"),
                         stdout = TRUE), collapse = "\n"), "\n")
  }
  expect_identical(attributesSize(90, 5, 1.5, population = 1200)$json,
                   tool("size", "--confidence", "90", "--tolerable", "5", "--expected", "1.5",
                        "--population", "1200"))
  expect_identical(attributesBound("95", 93, 1, tolerablePercent = 5)$json,
                   tool("bound", "--confidence", "95", "--drawn", "93", "--deviations", "1",
                        "--tolerable", "5"))
})

test_that("percentages are the decimals written, and results print", {
  expect_equal(attributesSize("19", 10)$sampleSize, 2)
  expect_equal(attributesSize("19.0000000000000000000000000001", 10)$sampleSize, 3)
  bound <- attributesBound(90, 102, 3, population = 1200, tolerablePercent = 5)
  expect_false(bound$supported)
  expect_output(print(bound), "does not support a deviation rate of at most 5 %")
  expect_output(print(summary(bound)), "upper limit K = 75 \\(the last K not ruled out\\)")
  expect_output(print(summary(attributesSize(95, 5, 1))), "sample size n = 93")
  expect_null(attributesBound(95, 10, 1)$conclusion)
})

test_that("refusals name the argument", {
  expect_error(attributesSize(100, 5), "confidencePercent: expected a percentage above 0",
               class = "ornivel_invalid_attribute_input")
  expect_error(attributesSize(95, 5, 5), "expectedPercent: expected a percentage from 0 to below",
               class = "ornivel_invalid_attribute_input")
  expect_error(attributesSize(95, c(5, 6)), "tolerablePercent: expected a single percentage",
               class = "ornivel_invalid_input_length")
  expect_error(attributesSize(95, 5, method = "exact"), "method: expected",
               class = "ornivel_invalid_attribute_method")
  expect_error(attributesSize(95, 5, 4.9), "no sample size up to 100000",
               class = "ornivel_no_attribute_sample_size")
  expect_error(attributesBound(95, 10, 11), "deviations: expected a number of deviations",
               class = "ornivel_invalid_input_type")
  expect_error(attributesBound(95, 20, 1, population = 10), "drawn: expected a sample size n",
               class = "ornivel_invalid_attribute_input")
})
