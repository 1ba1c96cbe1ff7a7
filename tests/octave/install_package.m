## Installs the package tarball into a fresh prefix under root, as a user
## without our build would: pkg install builds its plug-in from the package
## alone.
function install_package (tarball, root)
  if (exist (root, "dir"))
    confirm_recursive_rmdir (false);
    rmdir (root, "s");
  end
  mkdir (root);
  package_prefix (root);
  pkg ("install", "-local", tarball);
end
