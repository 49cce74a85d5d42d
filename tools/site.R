# Builds the documentation site with pkgdown, from the package as installed
# (`make install`), into the folder given.
#
#   Rscript tools/site.R DESTINATION
# No network while building: pkgdown would otherwise ask CRAN and
# Bioconductor whether they publish the package.
options(pkgdown.internet = FALSE)
destination <- commandArgs(trailingOnly = TRUE)[[1]]
dir.create(destination, recursive = TRUE, showWarnings = FALSE)
pkgdown::build_site(
  ".",
  override = list(destination = normalizePath(destination)),
  install = FALSE, new_process = FALSE, preview = FALSE
)
