# Sourced by the scripts: the Debian packages each of them needs, and the
# installer of those that are missing. Installing needs root on a fresh machine.

# Building and running the engine (scripts/run-engine): compiler and build tools,
# the libraries QuendrelSvc is built from, groff and ghostscript for the Getting
# Started Guide it serves, the zone data its local time stamps need, and curl and
# nc for the README's first steps with it.
QUENDREL_ENGINE_PACKAGES=(
  build-essential cmake ninja-build
  libssl-dev zlib1g-dev libpugixml-dev nlohmann-json3-dev libsimdjson-dev
  libboost-dev libmimalloc-dev
  groff-base ghostscript
  tzdata curl netcat-openbsd
)

# What the benchmarks add (scripts/bench): the benchmark library and GoogleTest,
# which the tests' helpers they share are built with.
QUENDREL_BENCH_PACKAGES=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
)

# What the manager, the tests and the fuzzers add (scripts/test installs these
# and both sets above): Qt 6 with its own translations, the real receivers and
# tools the tests run (rsyslog, openssl s_server, a headless browser, tc), the
# include and format checks, and clang for the fuzz targets. Qt's CMake modules
# look some of its parts up with pkg-config.
QUENDREL_DEVELOPMENT_PACKAGES=(
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-translations-l10n libgl-dev fonts-dejavu-core
  pkg-config libboost-system-dev
  rsyslog rsyslog-openssl openssl chromium iproute2
  python3 clang-format
  clang libclang-rt-14-dev
)

# Installs the packages named as arguments that are not installed yet.
quendrel_install_deps() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # Keep package scripts from starting the system rsyslog: tests run their own.
  local policy=/usr/sbin/policy-rc.d created_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod +x "$policy"
    created_policy=1
  fi
  # Under "set -e" a failing install would leave before the clean-up below, and a
  # policy left behind would keep every later package from starting its service.
  local rc=0
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" || rc=$?
  if [ $created_policy -eq 1 ]; then
    $sudo rm -f "$policy"
  fi
  return $rc
}
