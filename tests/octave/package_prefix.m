## Points pkg at a package prefix of its own under root, so that installing
## the package for the tests touches nothing outside it.
function package_prefix (root)
  pkg ("prefix", fullfile (root, "share"), fullfile (root, "lib"));
  pkg ("local_list", fullfile (root, "octave_packages"));
  pkg ("global_list", fullfile (root, "octave_packages_global"));
end
