# Sourced by the project's scripts: `instalar_pacotes NAME...` installs the
# Debian packages among NAME that are not installed yet, and does nothing when
# all are. The package lists are updated once, only when something is missing.
instalar_pacotes() {
  local faltando=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltando+=("$p")
  done
  [ ${#faltando[@]} -gt 0 ] || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${faltando[@]}"
}
