function failures = ornivel_package_test (tarball, plugin_dir)
  % Installs the Octave package into a temporary prefix, as a user without
  % our build would, and checks that its plug-in, built by pkg install from
  % the package alone, gives the same bits as the plug-in in plugin_dir, that
  % help Ornivel shows the help text and that the package's own tests pass.
  % Nothing outside the temporary folder is touched. Returns the number of
  % failed checks.
  failures = 0;

  % Reference results from the plug-in of our own build.
  calls = {
    {10, 20, 5}
    {250, 2.8, 5}
    {250, 1.2, 5}
    {13, 50, 100}
    {13, 50, 100, ones(14, 1)}
    {15, 50, 100}
    {8, 20, 10}
    {10, 10, 100}
    {1000, 3.7, 12.5}
    {400, 5, 5, 1 ./ (1:401)}
    {300, 10, 1, mod((0:300) * 7919, 101) / 100}
  };
  addpath (plugin_dir);
  reference = cellfun (@(args) Ornivel (args{:}), calls, "UniformOutput", false);
  rmpath (plugin_dir);
  clear Ornivel;

  root = tempname ();
  mkdir (root);
  confirm_recursive_rmdir (false);
  cleanup = onCleanup (@() rmdir (root, "s"));
  pkg ("prefix", fullfile (root, "share"), fullfile (root, "lib"));
  pkg ("local_list", fullfile (root, "octave_packages"));
  pkg ("global_list", fullfile (root, "octave_packages_global"));

  pkg ("install", "-local", tarball);
  pkg ("load", "ornivel");

  plugin = which ("Ornivel");
  failures += report_check (strncmp (plugin, root, numel (root)) && strcmp (plugin(end-3:end), ".mex"),
                     "after pkg load, Ornivel is %s, expected the plug-in under %s", plugin, root);

  got = Ornivel (250, 2.8, 5);
  failures += report_check (isequal (size (got), [250 1]) && got(end) == 8,
                     "Ornivel(250, 2.8, 5) from the package: size %s, last element %g",
                     mat2str (size (got)), got(end));
  for i = 1:numel (calls)
    got = Ornivel (calls{i}{:});
    same = isequal (size (got), size (reference{i})) ...
           && all (typecast (got, "uint64") == typecast (reference{i}, "uint64"));
    failures += report_check (same, "call %d (N = %g): the package's plug-in differs from the build's", i,
                       calls{i}{1});
  end

  text = evalc ("help Ornivel");
  failures += report_check (! isempty (strfind (text, "Ornivel:tooFewWeights"))
                     && ! isempty (strfind (text, "N-by-1")),
                     "help Ornivel from the package lacks the help text:\n%s", text);

  found = lookfor ("sampling");
  failures += report_check (sum (strcmp (found, "Ornivel")) == 1,
                            "lookfor sampling lists Ornivel %d times, expected once",
                            sum (strcmp (found, "Ornivel")));

  [passed, total] = test ("Ornivel");
  failures += report_check (total > 0 && passed == total, "test Ornivel: %d of %d passed", passed, total);

  pkg ("unload", "ornivel");
  pkg ("uninstall", "-local", "ornivel");
  failures += report_check (isempty (pkg ("list")), "pkg uninstall left the package listed");

  if (failures == 0)
    printf ("package installed, %d calls match the build bit for bit, test Ornivel: %d of %d\n",
            numel (calls), passed, total);
  end
end

