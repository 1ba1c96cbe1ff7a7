library(testthat)
library(ornivel)

test_check("ornivel")
