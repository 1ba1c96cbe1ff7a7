# An interrupt stops a long call with R's interrupt condition, soon, and the
# next call in the same session is exact; progress reports rising fractions
# and changes no bit.

interrupted_call <- function(call) {
  folder <- tempfile("interrupt")
  dir.create(folder)
  ready <- file.path(folder, "ready")
  result <- file.path(folder, "result")
  code <- sprintf(paste(
    "library(ornivel)",
    "reference <- function() c(boundary(20000, 5, 5), unlist(plan(3000, 5, 5, kGrid = 11)))",
    "before <- reference()",
    "writeLines('ready', '%s')",
    "outcome <- tryCatch({ %s; 'finished' }, interrupt = function(e) 'interrupted')",
    "writeLines(c(outcome, identical(reference(), before)), '%s')",
    sep = "; "), ready, call, result)
  libraries <- unique(c(dirname(system.file(package = "ornivel")), .libPaths()))
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("R_LIBS=%s %s --vanilla -e %s > /dev/null 2>&1 & echo $!",
                     shQuote(paste(libraries, collapse = ":")), shQuote(rscript), shQuote(code))
  pid <- as.integer(system2("sh", c("-c", shQuote(command)), stdout = TRUE))
  deadline <- Sys.time() + 60
  while (!file.exists(ready) && Sys.time() < deadline) Sys.sleep(0.05)
  Sys.sleep(0.5)
  tools::pskill(pid, tools::SIGINT)
  sent <- Sys.time()
  while (!file.exists(result) && Sys.time() < deadline) Sys.sleep(0.01)
  stopped <- as.numeric(difftime(Sys.time(), sent, units = "secs"))
  if (!file.exists(result)) tools::pskill(pid, tools::SIGKILL)
  Sys.sleep(0.1)  # the file written whole
  list(lines = if (file.exists(result)) readLines(result) else character(), stopped = stopped)
}

test_that("an interrupt ends a long boundary() or plan() soon with R's interrupt condition", {
  for (call in c("boundary(1e6, 5, 5)", "boundary(1e6, 5, 5, progress = function(f) NULL)",
                 "plan(1e6, 5, 5, kGrid = 101)")) {
    seen <- interrupted_call(call)
    message(sprintf("%s: interrupt condition %.3f s after SIGINT", call, seen$stopped))
    # The call takes 40 s or more: a generous bound, not a timing target.
    expect_lt(seen$stopped, 5)
    expect_equal(seen$lines, c("interrupted", "TRUE"), info = call)
  }
})

test_that("progress gets rising fractions and changes no bit", {
  expected <- boundary(60000, 5, 5)
  seen <- numeric()
  watched <- boundary(60000, 5, 5, progress = function(f) seen <<- c(seen, f))
  expect_identical(watched, expected)
  expect_gt(length(seen), 0)
  expect_false(is.unsorted(seen))
  expect_true(all(seen >= 0 & seen <= 1))

  bar <- capture.output(
    drawn <- boundary(60000, 5, 5, progress = TRUE), type = "message")
  expect_identical(drawn, expected)
  expect_match(paste(bar, collapse = ""), "%")

  planned <- numeric()
  expect_identical(plan(30000, 5, 5, kGrid = 21, progress = function(f) planned <<- c(planned, f)),
                   plan(30000, 5, 5, kGrid = 21))
  expect_false(is.unsorted(planned))
})

test_that("an error of the progress function stops the call and is raised", {
  started <- Sys.time()
  expect_error(boundary(1e6, 5, 5, progress = function(f) stop("enough")), "enough")
  expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 5)
  expect_error(plan(3e5, 5, 5, kGrid = 11, progress = function(f) stop("enough")), "enough")
  expect_identical(boundary(10, 20, 5), c(2, 2, 3, 3, 3, 3, 3, 3, 3, 3))
})

test_that("a progress that is no flag and no function is refused", {
  expect_error(boundary(10, 20, 5, progress = "yes"), class = "ornivel_invalid_input_type")
  expect_error(plan(10, 20, 5, progress = 1), "progress: expected TRUE, FALSE or a function")
})
