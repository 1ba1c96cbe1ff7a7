## OrnivelPrior in Octave: the plug-in built for Octave (or the package's),
## with Ornivel, on the path; ORNIVEL_PRIOR_TABLE names the table every front
## end is held to. Run by Octave's test.

%!function values = table_line (name)
%!  text = fileread (getenv ("ORNIVEL_PRIOR_TABLE"));
%!  lines = strsplit (text, "\n");
%!  row = lines{strncmp (lines, [name " "], numel (name) + 1)};
%!  values = str2double (strsplit (strtrim (row(numel (name) + 2:end)), " "))(:);
%!endfunction

%!test
%! ## The weights and the boundary of the table, to the last bit.
%! w = OrnivelPrior (250, 2.8, 'sample', 2, 120);
%! assert (size (w), [251 1]);
%! assert (isequal (w, table_line ("weights")));
%! b = Ornivel (250, 2.8, 5, OrnivelPrior (250, 2.8, 'sample', 2, 120));
%! assert (isequal (b, table_line ("boundary")));

%!test
%! ## Parameters in one array, in other classes, and the method in double quotes.
%! w = OrnivelPrior (250, 2.8, 'sample', 2, 120);
%! assert (isequal (OrnivelPrior (250, 2.8, "sample", [2 120]), w));
%! assert (isequal (OrnivelPrior (int32 (250), single (2.8), 'sample', uint8 (2), 120), ...
%!                  OrnivelPrior (250, double (single (2.8)), 'sample', 2, 120)));
%! assert (isequal (OrnivelPrior (10, 20, 'uniform'), ones (11, 1)));
%! ## The largest weight is 1, at the mode.
%! [top, at] = max (OrnivelPrior (1000, 5, 'impartial'));
%! assert ([top, at], [1, 1]);

%!error id=OrnivelPrior:notEnoughInputs OrnivelPrior (250, 2.8)
%!error id=OrnivelPrior:tooManyOutputs [a, b] = OrnivelPrior (250, 2.8, 'impartial')
%!error id=OrnivelPrior:invalidInputType OrnivelPrior (250, 2.8, 7)
%!error id=OrnivelPrior:invalidInputType OrnivelPrior (250, 2.8, {'sample'}, 2, 120)
%!error id=OrnivelPrior:invalidInputType OrnivelPrior (250, 2.8, 'sample', '2', 120)
%!error id=OrnivelPrior:invalidPopulationSize OrnivelPrior (0, 2.8, 'impartial')
%!error id=OrnivelPrior:splitCountOutOfRange OrnivelPrior (250, 100, 'impartial')
%!error id=OrnivelPrior:unknownMethod OrnivelPrior (250, 2.8, 'Sample', 2, 120)
%!error id=OrnivelPrior:unknownMethod OrnivelPrior (250, 2.8, char (200), 2, 120)
%!error id=OrnivelPrior:invalidParameterCount OrnivelPrior (250, 2.8, 'beta-binomial', 1)
%!error id=OrnivelPrior:invalidParameter OrnivelPrior (250, 2.8, 'sample', 5, 3)
%!error id=OrnivelPrior:invalidParameter OrnivelPrior (250, 2.8, 'excess', NaN)
%!error id=OrnivelPrior:unreachablePrior OrnivelPrior (100, 5, 'expected', 0.04, 0.99)
