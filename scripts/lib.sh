# Shared by scripts/run and scripts/test: installs what a fresh Debian 12 lacks
# and builds one CMake preset. Sourced, not run.

ORN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build, the tests and the programs need from Debian.
ORN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  python3  # the manual pages are made from the programs' help
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  qt6-base-dev
  iproute2  # the ping test's own network namespace
  libsqlite3-dev libpq-dev  # the burn ledger's back ends
  postgresql  # the server the ledger's tests and benchmark start for themselves, and pgbench
)

# What scripts/package needs to build and check the Debian packages (their
# build dependencies are read from debian/control).
ORN_PACKAGING_PACKAGES=(
  git dpkg-dev debhelper devscripts fakeroot lintian
  desktop-file-utils appstream man-db
  bash-completion  # .ci/package tries the completion
)

# What bench/shift_bench.py needs on top: a screen without a screen, a
# window manager, and the tools that click and take screenshots.
ORN_SHIFT_PACKAGES=(xvfb openbox xdotool imagemagick)

# What scripts/fuzz needs on top: Debian's clang and its libFuzzer runtime
# (libclang_rt.fuzzer comes with libclang-rt-14-dev, not with clang itself).
ORN_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

orn_missing_packages() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$pkg"
    fi
  done
}

# Installs the given packages that are not installed yet; quiet when none is missing.
orn_ensure_packages() {
  local missing
  mapfile -t missing < <(orn_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  local -a as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}. Run as root or install sudo." >&2
      return 1
    fi
    as_root=(sudo)
    # Without a terminal sudo cannot ask for a password: say what to do.
    if [ ! -t 0 ] && ! sudo -n true 2>/dev/null; then
      echo "Missing packages: ${missing[*]}. Installing them needs root, and sudo cannot ask" \
        "for a password without a terminal: run scripts/install-deps once as root (or this" \
        "script in a terminal), or allow passwordless sudo." >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures the preset once (a configure that failed half-way leaves a cache
# but no build files, and is run again).
orn_configure() {
  local preset="$1"
  cd "$ORN_ROOT" || return 1
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null || return 1
  fi
}

# Configures the preset once and builds it (incrementally after the first
# time): every target, or only the targets named after the preset.
orn_build() {
  local preset="$1"
  shift
  orn_configure "$preset" || return 1
  if [ "$#" -gt 0 ]; then
    cmake --build --preset "$preset" --target "$@"
  else
    cmake --build --preset "$preset"
  fi
}
