# Sourced by every script that installs what it needs. Note each missing piece
# with need_command, need_file or need_apt, then call install_missing, which
# installs the noted Debian packages (nothing when none was noted).
# install_r_packages installs R packages that are absent or too old.

missing_apt=()

# need_command COMMAND PACKAGE...: the packages provide COMMAND.
need_command() {
  local command=$1
  shift
  command -v "$command" >/dev/null || missing_apt+=("$@")
}

# need_file GLOB PACKAGE...: the packages provide a file matching GLOB.
need_file() {
  local glob=$1
  shift
  compgen -G "$glob" >/dev/null || missing_apt+=("$@")
}

# need_apt PACKAGE...: wanted whatever is installed.
need_apt() { missing_apt+=("$@"); }

# Runs a command as root.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  else
    sudo "$@"
  fi
}

install_missing() {
  [[ ${#missing_apt[@]} -gt 0 ]] || return 0
  command -v apt-get >/dev/null || { echo "missing, and no apt-get to install them: ${missing_apt[*]}" >&2; return 1; }
  echo "Installing ${missing_apt[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq || echo "apt-get update failed" >&2
  as_root apt-get install -y -qq --no-install-recommends "${missing_apt[@]}"
  missing_apt=()
}

# install_r_packages WANTED...: each is a package name, or "name>=version".
# A package that is absent comes from Debian (r-cran-name) when apt has it,
# otherwise from CRAN; one older than its version comes from CRAN. CRAN
# installs go to the first library path, or to the user library when that
# is not writable.
install_r_packages() {
  local wanted
  wanted=$(Rscript -e '
    for (wanted in commandArgs(TRUE)) {
      name_version <- strsplit(wanted, ">=", fixed = TRUE)[[1]]
      if (!nzchar(system.file(package = name_version[1]))) {
        cat("absent", name_version[1], "\n")
      } else if (length(name_version) == 2 && packageVersion(name_version[1]) < name_version[2]) {
        cat("old", name_version[1], "\n")
      }
    }' "$@")
  [[ -n $wanted ]] || return 0
  local kind name
  local from_apt=() all=()
  while read -r kind name; do
    all+=("$name")
    if [[ $kind == absent ]]; then from_apt+=("r-cran-${name,,}"); fi
  done <<<"$wanted"
  if [[ ${#from_apt[@]} -gt 0 ]] && command -v apt-get >/dev/null; then
    missing_apt=("${from_apt[@]}")
    # One unknown name must not stop the rest: what apt cannot give, CRAN gives.
    install_missing || for pkg in "${from_apt[@]}"; do as_root apt-get install -y -qq --no-install-recommends "$pkg" || true; done
    missing_apt=()
  fi
  Rscript -e '
    wants <- commandArgs(TRUE)
    unmet <- function(wants) Filter(function(wanted) {
      name_version <- strsplit(wanted, ">=", fixed = TRUE)[[1]]
      !nzchar(system.file(package = name_version[1])) ||
        (length(name_version) == 2 && packageVersion(name_version[1]) < name_version[2])
    }, wants)
    names_of <- function(wants) vapply(strsplit(wants, ">=", fixed = TRUE), `[`, "", 1)
    todo <- unmet(wants)
    if (length(todo) > 0) {
      lib <- .libPaths()[1]
      if (file.access(lib, 2) != 0) {
        lib <- Sys.getenv("R_LIBS_USER")
        dir.create(lib, recursive = TRUE, showWarnings = FALSE)
        .libPaths(lib)
      }
      install.packages(names_of(todo), lib = lib, repos = "https://cloud.r-project.org")
    }
    todo <- unmet(wants)
    if (length(todo) > 0) stop("could not install: ", paste(todo, collapse = ", "))
  ' "$@"
}
