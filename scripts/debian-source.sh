# Sourced by scripts/bootstrap and scripts/test-debian: the address and keyring of the machine's
# own Debian source, read from its apt configuration (deb822 .sources files first, then the
# one-line sources.list), skipping the security suites. Prints "URI KEYRING"; URI is empty
# when no source names the machine's release.
debian_source() {
  local codename uri="" key="" f
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 entries are separated by blank lines.
    uri=$(awk -v c="$codename" 'BEGIN{RS=""} $0 ~ ("Suites:[^\n]*" c "([ \n]|$)") && $0 !~ /security/ {
            if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { s=substr($0,RSTART,RLENGTH); sub(/URIs:[ \t]*/,"",s); print s; exit } }' "$f")
    key=$(awk -v c="$codename" 'BEGIN{RS=""} $0 ~ ("Suites:[^\n]*" c "([ \n]|$)") && $0 !~ /security/ {
            if (match($0, /Signed-By:[ \t]*[^ \t\n]+/)) { s=substr($0,RSTART,RLENGTH); sub(/Signed-By:[ \t]*/,"",s); print s; exit } }' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk -v c="$codename" '$1=="deb" && $0 !~ /security/ { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i+1)==c) { print $i; exit } } }' /etc/apt/sources.list)
  fi
  [ -n "$key" ] || key=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "$uri $key"
}
