function failures = ornivel_demo_plot_test (tarball, plugin_dir, png_file)
  % Runs the demo of the Octave package (demo Ornivel) headless, with the
  % gnuplot toolkit that octave-cli has, writes its figure to png_file with
  % print -dpng and checks the picture: not blank, and the staircase drawn.
  % Returns the number of failed checks.
  failures = 0;
  warning ("off", "Octave:gnuplot-graphics");  % the only toolkit octave-cli has
  graphics_toolkit ("gnuplot");

  root = tempname ();
  mkdir (root);
  confirm_recursive_rmdir (false);
  cleanup = onCleanup (@() rmdir (root, "s"));
  untar (tarball, root);
  help_file = glob (fullfile (root, "*", "inst", "Ornivel.m"));
  failures += report_check (numel (help_file) == 1, "no inst/Ornivel.m in %s", tarball);
  if (failures > 0)
    return;
  end

  addpath (plugin_dir);
  [code, idx] = test (help_file{1}, "grabdemo");
  failures += report_check (numel (idx) >= 2, "the package's Ornivel.m has no demo");
  if (failures > 0)
    return;
  end
  figure ("visible", "off");
  eval (code(idx(1):idx(2) - 1));
  print ("-dpng", png_file);
  close all;

  picture = imread (png_file);
  failures += report_check (ndims (picture) == 3 && size (picture, 3) == 3,
                            "%s is not an RGB picture", png_file);
  if (failures > 0)
    return;
  end
  white = all (picture == 255, 3);
  failures += report_check (mean (white(:)) < 0.98, "%s is blank", png_file);
  % stairs draws in the first colour of the axes' colour order, a blue.
  rgb = double (picture);
  blue = rgb(:, :, 3) > 150 & rgb(:, :, 1) < 80;
  failures += report_check (nnz (blue) > 500, "%s shows no staircase (%d blue pixels)", png_file,
                            nnz (blue));
  % The staircase climbs: its blue pixels sit lower on the left than on the right.
  [rows, columns] = find (blue);
  left = rows(columns < median (columns));
  right = rows(columns >= median (columns));
  failures += report_check (mean (left) > mean (right), "the staircase in %s does not climb",
                            png_file);
  if (failures == 0)
    printf ("demo Ornivel plotted headless to %s\n", png_file);
  end
end
