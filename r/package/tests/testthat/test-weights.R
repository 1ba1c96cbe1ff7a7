# The weighted prior: w[0..n], w[0] first.

test_that("a prior that rules out small K moves the boundary", {
  uniform <- boundary(10, 30, 5)
  weighted <- boundary(10, 30, 5, weights = c(0, 0, 0, 0, rep(1, 7)))
  expect_identical(weighted[10], 4)
  expect_false(identical(weighted, uniform))
})

test_that("integer, logical and double weights give the same bits", {
  doubles <- c(0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1)
  expected <- boundary(10, 30, 50, weights = doubles)
  expect_same_bits(boundary(10, 30, 50, weights = as.integer(doubles)), expected, "integer")
  expect_same_bits(boundary(10, 30, 50, weights = as.logical(doubles)), expected, "logical")
  expect_same_bits(boundary(10L, 30L, 50L, weights = doubles), expected, "integer scalars")
})

test_that("only the first n+1 weights are read", {
  weights <- c(1, 2, 3, 4, 5, 6, 7)
  expect_same_bits(boundary(6, 50, 20, weights = c(weights, 1e300, NaN)),
                   boundary(6, 50, 20, weights = weights))
})

test_that("weights of any scale give the same bits when the scale is a power of two", {
  weights <- c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5)
  expected <- boundary(10, 40, 25, weights = weights)
  expect_same_bits(boundary(10, 40, 25, weights = weights * 2^-40), expected)
})

test_that("NA among the weights enters the arithmetic as NaN", {
  weights <- c(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)
  with_na <- weights
  with_na[6] <- NA
  with_nan <- weights
  with_nan[6] <- NaN
  expect_same_bits(boundary(10, 30, 5, weights = with_na),
                   boundary(10, 30, 5, weights = with_nan))
  with_na_integer <- as.integer(with_na)
  expect_same_bits(boundary(10, 30, 5, weights = with_na_integer),
                   boundary(10, 30, 5, weights = with_nan))
})

test_that("weights that are no proper prior give a classed warning and the same numbers", {
  cases <- list(
    list(rep(0, 11), "the prior weights are all zero"),
    list(c(1, 1, 1, 1, NaN, rep(1, 6)), "the prior weight of K = 4 is not a number"),
    list(c(1, -1, rep(1, 9)), "the prior weight of K = 1 is negative"),
    list(c(0, 0, 0, rep(1, 8)), "the prior gives the tolerable range K <= 2 no weight"),
    list(c(1, 1, 1, rep(0, 8)), "the prior gives the excess range K > 2 no weight")
  )
  for (case in cases) {
    condition <- tryCatch(boundary(10, 20, 5, weights = case[[1]]), warning = identity)
    expect_s3_class(condition, c("ornivel_degenerate_prior", "ornivel_warning", "warning"))
    expect_match(conditionMessage(condition), case[[2]], fixed = TRUE)
    result <- suppressWarnings(boundary(10, 20, 5, weights = case[[1]]))
    expect_null(attr(result, "priorWarning"))
    expect_length(result, 10)
    expect_warning(p <- plan(10, 20, 5, weights = case[[1]], k = 0), case[[2]], fixed = TRUE,
                   class = "ornivel_degenerate_prior")
    expect_null(attr(p, "priorWarning"))
  }
  expect_no_warning(boundary(10, 20, 5, weights = rep(1, 11)))
  expect_no_warning(boundary(10, 20, 5))
})
