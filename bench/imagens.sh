#!/usr/bin/env bash
# Image benchmark: the engine against ImageMagick and libvips on the same
# generated photos, in the same run. Prints wall time (hyperfine, median of
# the runs) and peak memory (/usr/bin/time -v) with their ratios.
#
# The three tools get the same work: full decode, Lanczos3, quality 90 with
# no chroma subsampling and the standard Huffman tables for JPEG, PNG at zlib
# level 9 with adaptive filtering. One difference remains: `vips resize`
# does not weight colours by alpha, while the engine and ImageMagick do, so
# on alfa.png the three resized images differ in their transparent parts.
#
#   bench/imagens.sh [WORK_FOLDER]
#   ENTRADAS="foto.jpg" bench/imagens.sh     # only the grainy photo's six cases
#   ALVOS=jpg bench/imagens.sh               # only the JPG cases of each photo
#
# The inputs: foto.jpg, a 6000 x 4000 photo with fine grain; suave.jpg, one
# as large and smooth; alfa.png, a large PNG with alpha; foto16.tif, 16-bit.
#
# With a longest side, libvips runs as `vips thumbnail`, its fastest road
# (shrink-on-load, then Lanczos3). The last column puts this program's peak
# memory against the decoded source (width x height x bands bytes).
#
# Installs imagemagick, libvips-tools and hyperfine when missing (only here,
# never for the tests), builds the engine in Release, generates the inputs
# once and keeps them in WORK_FOLDER (default /tmp/brivel-bench-imagens).
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
. "$raiz/scripts/lib/pacotes.sh"
trabalho="${1:-/tmp/brivel-bench-imagens}"
build="$raiz/build-bench-imagens"
runs="${BENCH_RUNS:-3}"
aquecer="${BENCH_WARMUP:-1}"

pacotes=(imagemagick libvips-tools hyperfine libimage-exiftool-perl time python3)
instalar_pacotes "${pacotes[@]}"
# The real ImageMagick, never a wrapper earlier on PATH.
magick=/usr/bin/convert

cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIVEL_BENCH=ON -DBRIVEL_TESTS=OFF >/dev/null
cmake --build "$build" --target converter_imagens >/dev/null
nosso="$build/bench/converter_imagens"

mkdir -p "$trabalho/entradas"
cd "$trabalho/entradas"
if [ ! -f foto.jpg ]; then
  echo "generating inputs in $trabalho/entradas ..."
  # A photo-like picture: smooth fractal shapes plus fine grain.
  "$magick" -size 1500x1000 -seed 7 plasma:fractal -resize 6000x4000! -attenuate 0.15 +noise Gaussian base.ppm
  # An RGB profile (libvips' built-in sRGB), EXIF with GPS, quality 92.
  vips icc_transform base.ppm com_perfil.v srgb --input-profile srgb
  vips jpegsave com_perfil.v foto.jpg --Q 92
  exiftool -q -overwrite_original -Make=Brivel -Model=Bench -Orientation#=1 -DateTimeOriginal="2024:05:01 10:00:00" \
    -GPSLatitude=23.5 -GPSLatitudeRef=S -GPSLongitude=46.6 -GPSLongitudeRef=W foto.jpg
  # A large PNG with alpha: transparent on the left, opaque on the right.
  "$magick" base.ppm \( -size 4000x6000 gradient: -rotate 90 \) -alpha off -compose CopyOpacity -composite \
    -define png:compression-level=6 alfa.png
  # A 16-bit TIFF.
  "$magick" base.ppm -depth 16 -compress none foto16.tif
  rm -f base.ppm com_perfil.v
fi
if [ ! -f suave.jpg ]; then
  # A smooth photo (sky, skin, studio backdrops): the same kind of shapes,
  # blurred, with no grain, so the entropy coding has little to do and the
  # rest of the work shows.
  "$magick" -size 1500x1000 -seed 11 plasma:fractal -blur 0x6 -resize 6000x4000! -blur 0x2 suave.ppm
  vips icc_transform suave.ppm suave.v srgb --input-profile srgb
  vips jpegsave suave.v suave.jpg --Q 92
  exiftool -q -overwrite_original -Make=Brivel -Model=Bench -Orientation#=1 suave.jpg
  rm -f suave.ppm suave.v
fi

saida="$trabalho/saida"
mkdir -p "$saida"

# One command per tool for a case; $1 input, $2 target, $3 longest side or "".
comando_nosso() { echo "$nosso $trabalho/entradas/$1 $2 $saida ${3}"; }
comando_magick() {
  local entrada="$trabalho/entradas/$1" alvo="$2" lado="$3" opcoes=""
  [ -n "$lado" ] && opcoes="-filter Lanczos -resize '${lado}x${lado}>'"
  case "$alvo" in
    jpg) opcoes="$opcoes -background white -flatten -sampling-factor 1x1 -quality 90 -define jpeg:optimize-coding=false" ;;
    webp) opcoes="$opcoes -quality 90" ;;
    png) opcoes="$opcoes -quality 95" ;;  # zlib level 9, adaptive filtering
  esac
  echo "$magick $entrada $opcoes $saida/magick.$alvo"
}
comando_vips() {
  local entrada="$trabalho/entradas/$1" alvo="$2" lado="$3" destino salvar largura altura
  case "$alvo" in
    jpg) salvar="[Q=90,subsample-mode=off]" ;;
    webp) salvar="[Q=90]" ;;
    png) salvar="[compression=9,filter=all]" ;;
  esac
  destino="$saida/vips.$alvo$salvar"
  if [ "$alvo" = jpg ] && [ "$1" = alfa.png ]; then
    if [ -n "$lado" ]; then
      echo "sh -c 'vips resize $entrada $saida/meio.v $(escala "$1" "$lado") --kernel lanczos3 && vips flatten $saida/meio.v \"$destino\" --background 255'"
    else
      echo "vips flatten $entrada \"$destino\" --background 255"
    fi
  elif [ -n "$lado" ]; then
    echo "vips thumbnail $entrada \"$destino\" $lado --size down"
  else
    echo "vips copy $entrada \"$destino\""
  fi
}
escala() { python3 -c "print($2 / max(6000, 4000))"; }

memoria_kib() { /usr/bin/time -v sh -c "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

printf '%-22s %9s %9s %9s %8s %8s %8s %8s %8s %8s %8s %8s\n' caso nosso_s magick_s vips_s im/nos nos/vips nos_MiB im_MiB vips_MiB nos/im nos/vips nos/dec
for entrada in ${ENTRADAS:-foto.jpg suave.jpg alfa.png foto16.tif}; do
  decodificada=$(($(vipsheader -f width "$trabalho/entradas/$entrada") * $(vipsheader -f height "$trabalho/entradas/$entrada") *
    $(vipsheader -f bands "$trabalho/entradas/$entrada")))
  for alvo in ${ALVOS:-jpg webp png}; do
    for lado in "" 2048; do
      caso="${entrada%.*}->$alvo${lado:+@$lado}"
      n="$(comando_nosso "$entrada" "$alvo" "$lado")"
      m="$(comando_magick "$entrada" "$alvo" "$lado")"
      v="$(comando_vips "$entrada" "$alvo" "$lado")"
      limpar="rm -rf $saida/* $saida/.[!.]*"
      hyperfine --style none --warmup "$aquecer" --runs "$runs" --prepare "$limpar" \
        --export-json "$trabalho/tempo.json" "$n" "$m" "$v" >/dev/null 2>&1 || {
          echo "$caso: a command failed"; continue; }
      read -r tn tm tv < <(python3 -c "
import json; r=json.load(open('$trabalho/tempo.json'))['results']; print(*(x['median'] for x in r))")
      eval "$limpar"; mn=$(memoria_kib "$n")
      eval "$limpar"; mm=$(memoria_kib "$m")
      eval "$limpar"; mv=$(memoria_kib "$v")
      python3 - "$caso" "$tn" "$tm" "$tv" "$mn" "$mm" "$mv" "$decodificada" <<'PY'
import sys
caso, tn, tm, tv, mn, mm, mv, dec = sys.argv[1], *map(float, sys.argv[2:])
print(f"{caso:<22} {tn:9.3f} {tm:9.3f} {tv:9.3f} {tm/tn:8.2f} {tn/tv:8.2f} "
      f"{mn/1024:8.0f} {mm/1024:8.0f} {mv/1024:8.0f} {mn/mm:8.2f} {mn/mv:8.2f} {mn*1024/dec:8.2f}")
PY
    done
  done
done
