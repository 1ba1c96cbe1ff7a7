# Installs the package tarball into a temporary library, as a user would,
# and runs the package's testthat suite against that installed copy.
#   Rscript test_installed_package.R ornivel_VERSION.tar.gz TESTTHAT_DIR
arguments <- commandArgs(trailingOnly = TRUE)
stopifnot(length(arguments) == 2)
tarball <- arguments[[1]]
tests <- arguments[[2]]

library_dir <- tempfile("ornivel-library-")
dir.create(library_dir)
on.exit(unlink(library_dir, recursive = TRUE), add = TRUE)

r <- file.path(R.home("bin"), "R")
log <- system2(r, c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(library_dir),
                    shQuote(tarball)), stdout = TRUE, stderr = TRUE)
status <- attr(log, "status")
if (!is.null(status) && status != 0) {
  writeLines(log)
  stop("R CMD INSTALL failed")
}

.libPaths(c(library_dir, .libPaths()))
library(ornivel, lib.loc = library_dir)
stopifnot(normalizePath(dirname(system.file(package = "ornivel"))) ==
            normalizePath(library_dir))
cat("ornivel installed into", library_dir, "\n")

results <- testthat::test_dir(tests, package = "ornivel", load_package = "installed",
                              reporter = "summary", stop_on_failure = TRUE)
invisible(results)
