## The installed package, loaded from its prefix: its plug-in gives the same
## bits as the plug-in of our build (in $ORNIVEL_BUILD_PLUGIN_DIR), help
## Ornivel shows the help text, and the package's own tests pass.

%!shared calls, reference
%! calls = {
%!   {10, 20, 5}
%!   {250, 2.8, 5}
%!   {250, 1.2, 5}
%!   {13, 50, 100}
%!   {13, 50, 100, ones(14, 1)}
%!   {15, 50, 100}
%!   {8, 20, 10}
%!   {10, 10, 100}
%!   {1000, 3.7, 12.5}
%!   {400, 5, 5, 1 ./ (1:401)}
%!   {300, 10, 1, mod((0:300) * 7919, 101) / 100}
%! };
%! package_plugin = which ("Ornivel");
%! build_dir = getenv ("ORNIVEL_BUILD_PLUGIN_DIR");
%! addpath (build_dir);
%! clear Ornivel;
%! assert (! strcmp (which ("Ornivel"), package_plugin), "the build's plug-in is not in %s", build_dir);
%! reference = cellfun (@(args) Ornivel (args{:}), calls, "UniformOutput", false);
%! rmpath (build_dir);
%! clear Ornivel;
%! assert (strcmp (which ("Ornivel"), package_plugin), "the package's plug-in is back");

%!test
%! plugin = which ("Ornivel");
%! root = getenv ("ORNIVEL_PACKAGE_PREFIX");
%! assert (strncmp (plugin, root, numel (root)) && strcmp (plugin(end-3:end), ".mex"),
%!         "after pkg load, Ornivel is %s, expected the plug-in under %s", plugin, root);

%!test
%! got = Ornivel (250, 2.8, 5);
%! assert (isequal (size (got), [250 1]) && got(end) == 8,
%!         "Ornivel(250, 2.8, 5) from the package: size %s, last element %g",
%!         mat2str (size (got)), got(end));
%! for i = 1:numel (calls)
%!   got = Ornivel (calls{i}{:});
%!   same = isequal (size (got), size (reference{i})) ...
%!          && all (typecast (got, "uint64") == typecast (reference{i}, "uint64"));
%!   assert (same, "call %d (N = %g): the package's plug-in differs from the build's", i,
%!           calls{i}{1});
%! end

%!test
%! text = evalc ("help Ornivel");
%! assert (! isempty (strfind (text, "Ornivel:tooFewWeights")) && ! isempty (strfind (text, "N-by-1")),
%!         "help Ornivel from the package lacks the help text:\n%s", text);

%!test
%! [passed, total] = test ("Ornivel");
%! assert (total > 0 && passed == total, "test Ornivel: %d of %d passed", passed, total);

## The help file sits both in the package and beside its plug-in; lookfor
## lists Ornivel once.
%!test
%! found = lookfor ("sampling");
%! assert (sum (strcmp (found, "Ornivel")), 1);
