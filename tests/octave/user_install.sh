#!/bin/sh
# The guide's per-user install of the Octave package, as its page writes it
# (the block of the page that starts with pkg install -local), with HOME in a
# fresh folder: the package must land under that HOME and nowhere in the
# system's package folders, load and compute there, and uninstall.
#   user_install.sh OCTAVE_CLI TARBALL GUIDE_PAGE WORK_FOLDER
set -eu
octave=$1 tarball=$2 page=$3 work=$4
rm -rf "$work"
mkdir -p "$work/home"
cp "$tarball" "$work/"
cd "$work"
recipe=$(awk '/^```octave$/ { block = 1; text = ""; next }
              block && /^```$/ { if (text ~ /^pkg install -local /) { printf "%s", text; exit }
                                 block = 0; next }
              block { text = text $0 "\n" }' "$page")
[ -n "$recipe" ] || { echo "$page has no block that starts with pkg install -local"; exit 1; }
printf 'the page'"'"'s recipe:\n%s\n' "$recipe"
HOME="$work/home" "$octave" --no-init-file --no-history --quiet --eval "$recipe
disp (Ornivel (10, 20, 5)')"
found=$(find "$work/home/.local/share/octave" -maxdepth 3 -type d -name 'ornivel-*' | head -n 1)
[ -n "$found" ] || { echo "no ornivel package under $work/home/.local/share/octave"; exit 1; }
echo "installed for one user: $found"
for system in /usr/share/octave/packages /usr/lib/x86_64-linux-gnu/octave/packages; do
  if [ -d "$system" ] && find "$system" -maxdepth 1 -name 'ornivel-*' | grep -q .; then
    echo "an ornivel package sits in the system's folder $system"
    exit 1
  fi
done
HOME="$work/home" "$octave" --no-init-file --no-history --quiet --eval "pkg uninstall -local ornivel
exit (! isempty (pkg ('list')))"
