# The installed package as a user meets it: its help page and a call from a
# fresh R session.

test_that("?boundary finds the help page", {
  expect_length(help("boundary", package = "ornivel"), 1)
  expect_length(help("ornivel_error", package = "ornivel"), 1)
})

test_that("a fresh R session loads the package and calls it", {
  library_dir <- dirname(system.file(package = "ornivel"))
  rscript <- file.path(R.home("bin"), "Rscript")
  output <- system2(rscript, c("--vanilla", "-e", shQuote("cat(ornivel::boundary(10, 20, 50))")),
                    env = paste0("R_LIBS=", shQuote(library_dir)), stdout = TRUE, stderr = TRUE)
  expect_identical(output, "1 1 2 2 2 3 3 3 3 3")
})
