function post_install (desc)
  % Octave takes the help text of a MEX function from the .m file of the same
  % name in the plug-in's own folder, so each help file goes beside its
  % plug-in (Ornivel.mex, OrnivelPlan.mex, OrnivelPrior.mex), which pkg installs in the
  % package's architecture folder.
  for name = {"Ornivel", "OrnivelPlan", "OrnivelPrior"}
    plugins = glob (fullfile (desc.archprefix, "*", [name{1} ".mex"]));
    if (isempty (plugins))
      error ("ornivel: the compiled plug-in %s.mex was not installed under %s",
             name{1}, desc.archprefix);
    end
    plugin_dir = fileparts (plugins{1});
    [status, message] = copyfile (fullfile (desc.dir, [name{1} ".m"]), plugin_dir);
    if (! status)
      error ("ornivel: cannot put the help file of %s beside the plug-in: %s", name{1}, message);
    end
  end
  % The package's own doc-cache already lists the three; an
  % empty one in the plug-ins' folder keeps lookfor from listing the copies
  % a second time.
  cache = cell (3, 0);
  save ("-text", fullfile (plugin_dir, "doc-cache"), "cache");
end
