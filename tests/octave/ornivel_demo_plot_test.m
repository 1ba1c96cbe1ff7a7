## demo Ornivel of the installed package, plotted headless with the gnuplot
## toolkit (the only one octave-cli has) and printed with print -dpng to
## $ORNIVEL_DEMO_PNG: the picture is not blank, and the staircase is drawn
## and climbs.

%!test
%! warning ("off", "Octave:gnuplot-graphics");
%! graphics_toolkit ("gnuplot");
%! [code, idx] = test ("Ornivel", "grabdemo");
%! assert (numel (idx) >= 2, "the package's Ornivel has no demo");
%! png_file = getenv ("ORNIVEL_DEMO_PNG");
%! figure ("visible", "off");
%! eval (code(idx(1):idx(2) - 1));
%! print ("-dpng", png_file);
%! close all;
%!
%! picture = imread (png_file);
%! assert (ndims (picture) == 3 && size (picture, 3) == 3, "%s is not an RGB picture", png_file);
%! white = all (picture == 255, 3);
%! assert (mean (white(:)) < 0.98, "%s is blank", png_file);
%! ## stairs draws in the first colour of the axes' colour order, a blue.
%! rgb = double (picture);
%! blue = rgb(:, :, 3) > 150 & rgb(:, :, 1) < 80;
%! assert (nnz (blue) > 500, "%s shows no staircase (%d blue pixels)", png_file, nnz (blue));
%! ## It climbs: its pixels sit lower on the left than on the right.
%! [rows, columns] = find (blue);
%! assert (mean (rows(columns < median (columns))) > mean (rows(columns >= median (columns))),
%!         "the staircase in %s does not climb", png_file);
