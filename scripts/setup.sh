#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need.
# Only what is missing is installed; apt-get update runs once, and only then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxml2-utils libqrencode-dev zbar-tools
  libsqlite3-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev fonts-liberation poppler-utils cups-daemon cups-client
  cups-filters
  unzip xdg-utils
  python3-dbf xvfb xauth python3-stdnum python3-num2words
  nlohmann-json3-dev openssl python3-aiosmtpd python3-cryptography
  sqlite3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Instalando paquetes: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
