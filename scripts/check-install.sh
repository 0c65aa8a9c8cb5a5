#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, checks the launcher entry and
# the AppStream metainfo, then starts the installed program once, offscreen,
# on a fresh home: it must find its assets, create a seeded collection and
# end cleanly when asked to. The page-drawing helper must sit beside it and
# draw a page; the program itself must not link poppler.
# usage: check-install.sh <build folder>
set -euo pipefail
build=${1:?usage: check-install.sh <build folder>}
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

id=fr.ormelune.Ormelune
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null \
  || appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for icon in scalable/apps/$id.svg 256x256/apps/$id.png; do
  test -s "$prefix/share/icons/hicolor/$icon" || { echo "icône manquante : $icon"; exit 1; }
done

for asset in data/especes_pack_v1.json data/tache_types_info.json data/substrats.json fonts/Merriweather-Regular.ttf \
             images/bonsai.jpg icons/ormelune.svg; do
  test -s "$prefix/share/ormelune/assets/$asset" || { echo "ressource non installée : $asset"; exit 1; }
done

exe=$prefix/bin/ormelune
# A test build checks for leaks at the end of each run, as the tests do.
suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/leak_suppressions.txt
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0 QT_QPA_PLATFORM=offscreen

# The helper that draws the grower's PDFs, found beside the program: it
# opens a one-page PDF and answers with its page size. It asks for its limits
# and its parent's pid (the shell that starts it here), and runs without
# them for nobody.
helper=$prefix/bin/ormelune-render
test -x "$helper" || { echo "programme de rendu non installé : $helper"; exit 1; }
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj 3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\ntrailer<</Root 1 0 R>>\n%%%%EOF\n' >"$work/page.pdf"
request=$(printf 'open %s\n' "$(printf '%s' "$work/page.pdf" | od -An -tx1 | tr -d ' \n')")
answer=$(bash -c 'printf "%s\n" "$1" | exec "$0" --serve --memory-mb 512 --cpu-seconds 10 --parent $$' "$helper" "$request" \
         | head -2 | tr '\n' ' ')
[[ $answer == "ok 1 200 100 " ]] || { echo "le programme de rendu installé ne répond pas : « $answer »"; exit 1; }
unlimited=$(printf '%s\n' "$request" | "$helper" --serve --memory-mb 512 2>/dev/null || true)
[[ -z $unlimited ]] || { echo "le programme de rendu répond sans ses limites : « $unlimited »"; exit 1; }
# The program itself never opens a PDF: poppler is the helper's alone.
if ldd "$exe" | grep -i poppler; then echo "le programme est lié à poppler"; exit 1; fi
# grep reads every line: with pipefail, a grep -q that stops at the first
# match lets ldd die of SIGPIPE and the pipeline fail.
ldd "$helper" | grep -i poppler >/dev/null || { echo "le programme de rendu n'est pas lié à poppler"; exit 1; }
"$exe" --version | grep "^Ormelune [0-9]" >/dev/null || { echo "--version n'affiche pas la version"; exit 1; }
"$exe" --help | grep "Utilisation : ormelune" >/dev/null || { echo "--help n'affiche pas l'aide"; exit 1; }

# A fresh home, away from the build folder: only the installed assets can serve.
home=$work/home
mkdir -p "$home"
(cd "$work" && exec env -u USERPROFILE -u BONSAI_DATA_PATH HOME="$home" XDG_CONFIG_HOME="$home/.config" \
   XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work" "$exe" >"$work/app.log" 2>&1) &
pid=$!
db=$home/Documents/Ormelune/ormelune.db
count() { sqlite3 -readonly "$db" "SELECT COUNT(*) FROM $1" 2>/dev/null || echo 0; }
for _ in $(seq 1 120); do
  if [[ -s $db ]] && (( $(count espece) > 0 )); then break; fi
  kill -0 "$pid" 2>/dev/null || { echo "le programme installé s'est arrêté au démarrage :"; cat "$work/app.log"; exit 1; }
  sleep 0.5
done
species=$(count espece); tasks=$(count tache_type)
if (( species == 0 || tasks == 0 )); then
  echo "collection non amorcée (espèces : $species, types de tâches : $tasks)"; cat "$work/app.log"; exit 1
fi
sleep 1   # let the first page settle before asking it to end
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
pid=
if (( status != 0 )); then echo "fin anormale ($status) :"; cat "$work/app.log"; exit 1; fi
echo "Installation vérifiée : $species espèces, $tasks types de tâches, fin propre."
