# Reads valgrind's logs of an R run: fails on any invalid read, write or free,
# and on an uninitialised value used or memory definitely lost in a stack that
# passes through brindle's library. Findings elsewhere (R itself) are counted.
# Usage: Rscript tools/valgrind-report.R LOG...

# A log's error and leak records, each as its lines without the "==pid==" prefix.
records_of <- function(file) {
  lines <- sub("^==[0-9]+== ?", "", readLines(file, warn = FALSE))
  records <- split(lines, cumsum(lines == ""))
  records <- lapply(records, function(r) r[r != ""])
  records[lengths(records) > 0]
}

ours <- function(record) any(grepl("brindle\\.so|R_init_brindle|(brindle|turnout|rhost)::", record))

invalid <- "^(Invalid (read|write|free)|Mismatched free|Source and destination overlap)"
suspect <- "uninitialised|definitely lost in loss record"

failures <- list()
elsewhere <- 0
for (file in commandArgs(TRUE)) {
  records <- records_of(file)
  for (record in records) {
    if (grepl(invalid, record[[1]]) || grepl(suspect, record[[1]]) && ours(record)) {
      failures[[length(failures) + 1]] <- record
    } else if (grepl(suspect, record[[1]])) {
      elsewhere <- elsewhere + 1
    }
  }
  # Only the R process that ran the tests reaches its exit summaries.
  summary <- grep("^ *(definitely lost|indirectly lost|possibly lost|ERROR SUMMARY):", unlist(records), value = TRUE)
  if (length(summary) > 0) cat(basename(file), ":\n", paste0("  ", trimws(summary), "\n"), sep = "")
}
cat(sprintf("valgrind: %d finding(s) in brindle or invalid accesses; %d other finding(s), in R itself\n",
            length(failures), elsewhere))
for (record in failures) cat(record, "", sep = "\n")
if (length(failures) > 0) quit(status = 1)
