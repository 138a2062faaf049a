# Sourced by the scripts: installs the Debian packages the build, the tests and
# the engine need when any of them is missing. Needs root on a fresh machine.
QUENDREL_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl zlib1g-dev libpugixml-dev nlohmann-json3-dev libsimdjson-dev
  libboost-dev libboost-system-dev libmimalloc-dev
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libgl-dev fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  rsyslog rsyslog-openssl curl netcat-openbsd groff-base ghostscript chromium
  tzdata python3 iproute2
)

quendrel_install_deps() {
  local missing=()
  local p
  for p in "${QUENDREL_PACKAGES[@]}"; do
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
