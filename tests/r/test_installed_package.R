# Installs the package tarball into a temporary library, as a user would,
# and runs the package's testthat suite against that installed copy.
#   Rscript test_installed_package.R ornivel_VERSION.tar.gz TESTTHAT_DIR [USER_MAKEVARS]
# With USER_MAKEVARS the install reads that file as the user's R Makevars,
# and every compile must still end with the package's floating-point flags.
arguments <- commandArgs(trailingOnly = TRUE)
stopifnot(length(arguments) %in% 2:3)
tarball <- arguments[[1]]
tests <- arguments[[2]]
user_makevars <- if (length(arguments) == 3) normalizePath(arguments[[3]]) else ""

library_dir <- tempfile("ornivel-library-")
dir.create(library_dir)
on.exit(unlink(library_dir, recursive = TRUE), add = TRUE)

r <- file.path(R.home("bin"), "R")
environment <- if (nzchar(user_makevars)) paste0("R_MAKEVARS_USER=", shQuote(user_makevars))
log <- system2(r, c("CMD", "INSTALL", "-l", shQuote(library_dir), shQuote(tarball)),
               stdout = TRUE, stderr = TRUE, env = environment)
status <- attr(log, "status")
if (!is.null(status) && status != 0) {
  writeLines(log)
  stop("R CMD INSTALL failed")
}

# The package's flags, as its Makevars states them, end every compile.
makevars <- readLines(file.path(tests, "..", "..", "src", "Makevars"))
flags <- sub("^ORNIVEL_FLOATING_POINT_FLAGS = ", "",
             grep("^ORNIVEL_FLOATING_POINT_FLAGS = ", makevars, value = TRUE))
stopifnot(length(flags) == 1, startsWith(flags, "-O2 "),
          all(c("-ffp-contract=off", "-fno-fast-math") %in% strsplit(flags, " ")[[1]]))
compiles <- grep(" -c [^ ]+\\.cpp ", log, value = TRUE)
stopifnot(length(compiles) >= 3)
own_flags_last <- endsWith(sub(" -c [^ ]+\\.cpp -o [^ ]+\\.o$", "", compiles), flags)
if (!all(own_flags_last)) {
  writeLines(compiles[!own_flags_last])
  stop("a source was compiled without the package's floating-point flags last")
}
if (nzchar(user_makevars) && !all(grepl("-ffast-math", compiles))) {
  stop("the user's Makevars was not read, so this run proves nothing")
}

.libPaths(c(library_dir, .libPaths()))
library(ornivel, lib.loc = library_dir)
stopifnot(normalizePath(dirname(system.file(package = "ornivel"))) ==
            normalizePath(library_dir))
cat("ornivel installed into", library_dir, "\n")

results <- testthat::test_dir(tests, package = "ornivel", load_package = "installed",
                              reporter = "summary", stop_on_failure = TRUE)
invisible(results)
