#!/bin/sh
# Octave as the host: a call whose posterior table does not fit under
# `ulimit -v` raises Ornivel:outOfMemory, and the same session then makes a
# good call. A hopeless N (2^31 - 1, a 34 GB table) is refused before Octave
# creates and fills the result of N doubles: the session's peak resident
# memory does not grow.
#
#   octave_out_of_memory.sh OCTAVE_CLI PLUGIN_DIR
#
# Octave writes the result array it creates, so N is 2^25 here: a 256 MiB
# result and a 512 MiB table. The limit is what Octave holds after loading
# the plug-in, plus the result, plus half the table.
set -eu
octave=$1
plugin_dir=$2
n=33554432

# What Octave holds, in KiB, once the plug-in is loaded.
held=$("$octave" --no-init-file --no-history --quiet --path "$plugin_dir" --eval \
  "Ornivel(10, 20, 5); t = regexp(fileread('/proc/self/status'), 'VmSize:\s*(\d+)', 'tokens'); printf('%s\n', t{1}{1});")
limit=$((held + 256 * 1024 + 256 * 1024))
echo "Octave holds ${held} KiB after loading the plug-in; limit ${limit} KiB"

ulimit -v "$limit"
"$octave" --no-init-file --no-history --quiet --path "$plugin_dir" --eval "
  peak = @() str2double (regexp (fileread ('/proc/self/status'), 'VmHWM:\s*(\d+)', 'tokens'){1}{1});
  Ornivel (10, 20, 5);
  before = peak ();
  started = tic ();
  try
    Ornivel (2147483647, 5, 5);
    disp ('the hopeless call did not fail'); exit (1);
  catch err
    printf ('hopeless N: %s after %.3f s: %s\n', err.identifier, toc (started), err.message);
    if (!strcmp (err.identifier, 'Ornivel:outOfMemory')) exit (1); end
  end
  grown = peak () - before;
  printf ('peak resident memory grew by %d KiB\n', grown);
  if (grown > 16 * 1024) disp ('the hopeless call touched memory'); exit (1); end
  try
    Ornivel($n, 50, 5);
    disp('the call did not fail'); exit(1);
  catch err
    printf('%s: %s\n', err.identifier, err.message);
    if (!strcmp(err.identifier, 'Ornivel:outOfMemory')) exit(1); end
  end
  r = Ornivel(10, 20, 5);
  if (!isequal(r(:)', [2 2 3 3 3 3 3 3 3 3])) disp('the next call went wrong'); exit(1); end
  disp('the next call in the same session is right');
"
