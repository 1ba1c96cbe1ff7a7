# The installed package as a user meets it: its help page and a call from a
# fresh R session.

test_that("?boundary finds the help page", {
  expect_length(help("boundary", package = "ornivel"), 1)
  expect_length(help("ornivel_error", package = "ornivel"), 1)
})

test_that("a fresh R session loads the package and calls it", {
  output <- run_fresh_r("cat(ornivel::boundary(10, 20, 50))")
  expect_identical(output, "1 1 2 2 2 3 3 3 3 3")
})
