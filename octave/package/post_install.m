function post_install (desc)
  % Octave takes the help text of a MEX function from the .m file of the same
  % name in the plug-in's own folder, so the help file goes beside
  % Ornivel.mex, which pkg installs in the package's architecture folder.
  plugins = glob (fullfile (desc.archprefix, "*", "Ornivel.mex"));
  if (isempty (plugins))
    error ("ornivel: the compiled plug-in Ornivel.mex was not installed under %s",
           desc.archprefix);
  end
  [status, message] = copyfile (fullfile (desc.dir, "Ornivel.m"), fileparts (plugins{1}));
  if (! status)
    error ("ornivel: cannot put the help file beside the plug-in: %s", message);
  end
end
