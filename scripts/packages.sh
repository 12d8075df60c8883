# Installs the Debian packages named in "$@" that are missing (sourced by scripts/run and scripts/test).
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

build_packages=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev console-data console-setup-linux libgtest-dev)
# scripts/web: Debian's emscripten (offline) and the parser its tools need.
web_packages=(emscripten node-acorn)
# The browser tests of scripts/test: a headless Chromium driven through WebDriver.
browser_test_packages=(chromium chromium-driver python3-selenium)
