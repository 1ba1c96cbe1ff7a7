# What boundary() takes: integer, double and logical values, NA as documented.

test_that("the example of the help page", {
  expect_identical(boundary(10, 20, 50), c(1, 1, 2, 2, 2, 3, 3, 3, 3, 3))
})

test_that("integer, double and logical scalars give the same bits", {
  expected <- boundary(10, 20, 5)
  expect_same_bits(boundary(10L, 20L, 5L), expected)
  expect_same_bits(boundary(10.9, 20, 5), expected)  # n truncates toward zero
  expect_same_bits(boundary(TRUE, 50, 5), boundary(1, 50, 5))
  expect_same_bits(boundary(10, 20, TRUE), boundary(10, 20, 1))
  # Attributes do not matter: a 1x1 matrix is a single number.
  expect_same_bits(boundary(matrix(10), 20, 5), expected)
})

test_that("NA oddsPercent behaves as NaN, whatever its type", {
  expected <- boundary(10, 30, NaN)
  expect_same_bits(boundary(10, 30, NA_real_), expected)
  expect_same_bits(boundary(10, 30, NA_integer_), expected)
  expect_same_bits(boundary(10, 30, NA), expected)
})

test_that("infinite and signed-zero odds pass through the arithmetic", {
  expect_length(boundary(10, -5, Inf), 10)
  expect_same_bits(boundary(10, -5, -0), boundary(10, -5, 0))
  expect_identical(boundary(6, 50, -5)[6], 4)
})

test_that("the caller gets a plain double vector", {
  result <- boundary(5, 40, 10)
  expect_null(attributes(result))
  expect_true(is.double(result))
})
