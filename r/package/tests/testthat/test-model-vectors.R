# The model's vectors for this deliverable, the same table the C++ tests and
# the other languages' tests check.

test_that("the vectors file is there and reads back exactly", {
  skip_if_not(file.exists(model_vectors_path()), "model_vectors.tsv is not in this tree")
  table <- read_model_vectors()
  expect_gt(length(table$vectors), 10)
  expect_gt(length(table$splits), 3)
  # Every hexadecimal number read turns back into the same text: R's reader
  # lost no bit.
  for (case in table$vectors) {
    numbers <- c(case$limitPercent, case$oddsPercent, case$weights, case$expected)
    texts <- unlist(strsplit(case$texts[case$texts != "-"], ",", fixed = TRUE))
    hex <- startsWith(sub("^-", "", texts), "0x")
    expect_identical(sprintf("%a", numbers[hex]), texts[hex], label = case$name)
  }
})

test_that("every model vector comes out bit for bit", {
  skip_if_not(file.exists(model_vectors_path()), "model_vectors.tsv is not in this tree")
  for (case in read_model_vectors()$vectors) {
    actual <- boundary(case$n, case$limitPercent, case$oddsPercent, case$weights)
    expect_same_bits(actual, case$expected, label = case$name)
  }
})

test_that("the last element is the split count plus one", {
  skip_if_not(file.exists(model_vectors_path()), "model_vectors.tsv is not in this tree")
  for (case in read_model_vectors()$splits) {
    actual <- boundary(case$n, case$limitPercent, 5)
    expect_identical(actual[case$n], case$splitCount + 1, label = paste(case$n, case$text))
  }
})

test_that("the comparison catches a single flipped bit", {
  expected <- c(1, 2, 3)
  wrong <- expected
  wrong[2] <- 2 + 2 * .Machine$double.eps
  expect_failure(expect_same_bits(wrong, expected))
  expect_failure(expect_same_bits(c(0, -0, 1), c(0, 0, 1)))
  expect_success(expect_same_bits(c(-NaN, 1), c(NaN, 1)))
})
