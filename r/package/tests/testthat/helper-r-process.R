# Running code in a fresh R process that finds this installed package (and
# the packages it needs) first; optionally with its address space limited.
# Returns what the process printed.
run_fresh_r <- function(code, address_space_kib = NULL) {
  libraries <- unique(c(dirname(system.file(package = "ornivel")), .libPaths()))
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("R_LIBS=%s %s --vanilla -e %s", shQuote(paste(libraries, collapse = ":")),
                     shQuote(rscript), shQuote(code))
  if (!is.null(address_space_kib)) {
    command <- sprintf("ulimit -v %d && %s", address_space_kib, command)
  }
  suppressWarnings(system2("sh", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE))
}
