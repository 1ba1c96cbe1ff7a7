function post_install (desc)
  % Octave takes the help text of a MEX function from the .m file of the same
  % name in the plug-in's own folder, so the help file goes beside
  % Ornivel.mex, which pkg installs in the package's architecture folder.
  plugins = glob (fullfile (desc.archprefix, "*", "Ornivel.mex"));
  if (isempty (plugins))
    error ("ornivel: the compiled plug-in Ornivel.mex was not installed under %s",
           desc.archprefix);
  end
  plugin_dir = fileparts (plugins{1});
  [status, message] = copyfile (fullfile (desc.dir, "Ornivel.m"), plugin_dir);
  if (! status)
    error ("ornivel: cannot put the help file beside the plug-in: %s", message);
  end
  % The package's own doc-cache already lists Ornivel; an empty one in the
  % plug-in's folder keeps lookfor from listing the copy a second time.
  cache = cell (3, 0);
  save ("-text", fullfile (plugin_dir, "doc-cache"), "cache");
end
