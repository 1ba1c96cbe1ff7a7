# Reading the model's vectors (model_vectors.tsv, written from the C++ table
# at build time) and comparing results bit for bit.

model_vectors_path <- function() test_path("model_vectors.tsv")

# Numbers in the file are C99 hexadecimal literals, NaN, Inf or -Inf.
read_exact_numbers <- function(text) {
  if (identical(text, "-")) return(NULL)
  fields <- strsplit(text, ",", fixed = TRUE)[[1]]
  as.numeric(fields)
}

read_model_vectors <- function(path = model_vectors_path()) {
  lines <- readLines(path, encoding = "UTF-8")
  records <- strsplit(lines[!startsWith(lines, "#") & nzchar(lines)], "\t", fixed = TRUE)
  kinds <- vapply(records, `[[`, "", 1)
  vectors <- lapply(records[kinds == "vector"], function(r) {
    list(name = r[[2]], n = as.integer(r[[3]]), limitPercent = read_exact_numbers(r[[4]]),
         oddsPercent = read_exact_numbers(r[[5]]), weights = read_exact_numbers(r[[6]]),
         expected = read_exact_numbers(r[[7]]), texts = r[4:7])
  })
  splits <- lapply(records[kinds == "split"], function(r) {
    list(n = as.integer(r[[2]]), limitPercent = read_exact_numbers(r[[3]]),
         splitCount = as.integer(r[[4]]), text = r[[3]])
  })
  list(vectors = vectors, splits = splits)
}

# The bits of each element; every NaN counts as the same NaN, since the file
# does not carry payloads.
bits_of <- function(x) {
  vapply(x, function(value) {
    if (is.nan(value)) "NaN" else paste(writeBin(value, raw(), endian = "little"), collapse = "")
  }, "")
}

# One expectation: the same type, length and bits.
expect_same_bits <- function(actual, expected, label = "") {
  problem <- if (!is.double(actual)) {
    sprintf("is of type %s, not double", typeof(actual))
  } else if (length(actual) != length(expected)) {
    sprintf("has %d elements, expected %d", length(actual), length(expected))
  } else {
    differ <- which(bits_of(actual) != bits_of(expected))
    if (length(differ) > 0) {
      sprintf("element %d is %s, expected %s", differ[1], sprintf("%a", actual[differ[1]]),
              sprintf("%a", expected[differ[1]]))
    }
  }
  expect(is.null(problem), paste0(label, ": the result ", problem))
  invisible(actual)
}
