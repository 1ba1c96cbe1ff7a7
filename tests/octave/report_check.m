% Reports a failed check of the Octave tests; returns 1 when it failed.
function failed = report_check (ok, varargin)
  failed = ! ok;
  if (failed)
    printf ("FAIL: %s\n", sprintf (varargin{:}));
  end
end
