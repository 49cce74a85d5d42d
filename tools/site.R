# Builds the documentation site with pkgdown, from the package as installed
# (`make install`), into the folder given.
#
#   Rscript tools/site.R DESTINATION
#
# The home page is README.md, whose links suit the repository: those to the
# articles' sources are pointed at the articles, and bench/README.md, which
# pkgdown does not render, is rendered beside the home page by pandoc.

# No network while building: pkgdown would otherwise ask CRAN and
# Bioconductor whether they publish the package.
options(pkgdown.internet = FALSE)
destination <- commandArgs(trailingOnly = TRUE)[[1]]
dir.create(destination, recursive = TRUE, showWarnings = FALSE)
destination <- normalizePath(destination)
pkgdown::build_site(".", override = list(destination = destination), install = FALSE, new_process = FALSE,
                    preview = FALSE)

home <- file.path(destination, "index.html")
html <- readLines(home, encoding = "UTF-8")
html <- gsub('href="vignettes/([A-Za-z0-9_-]+)\\.Rmd"', 'href="articles/\\1.html"', html)
html <- gsub('href="bench/README.md"', 'href="bench/README.html"', html, fixed = TRUE)
writeLines(html, home, useBytes = TRUE)

dir.create(file.path(destination, "bench"), showWarnings = FALSE)
rmarkdown::pandoc_convert(
  normalizePath("bench/README.md"), to = "html5", from = "gfm",
  output = file.path(destination, "bench", "README.html"),
  options = c("--standalone", "--metadata", "pagetitle=brindle benchmarks", "--metadata", "lang=en")
)
