#!/usr/bin/env bash
# Installs every Debian 12 package the build, the application and the tests need.
# Packages already present are skipped, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n qt6-l10n-tools
  libqt6svg6 qt6-image-formats-plugins
  libpoppler-qt6-dev libfontconfig-dev zlib1g-dev libjpeg62-turbo-dev
  libsqlite3-dev sqlite3 libzip-dev nlohmann-json3-dev zip
  fonts-liberation2 fonts-noto-color-emoji fonts-dejavu-core
  poppler-utils xvfb xauth imagemagick
  appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installation des paquets manquants : ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
