## The guide's recipe for plotting without a display, run as written (from
## the page $ORNIVEL_GUIDE_PAGE) with the build folder's plug-in: in the printed PNG the
## staircase's top step lies clearly below the frame's top edge, and the
## staircase reaches the frame's right edge, so that it does not seem to stop
## early.

%!test
%! warning ("off", "Octave:gnuplot-graphics");
%! text = fileread (getenv ("ORNIVEL_GUIDE_PAGE"));
%! found = regexp (text, 'To plot without a display.*?```(?:octave)?\n(.*?)```', "tokens", "once");
%! assert (! isempty (found), "the guide's Octave page has no plotting recipe");
%! recipe = found{1};
%! folder = tempname ();
%! mkdir (folder);
%! here = pwd ();
%! unwind_protect
%!   cd (folder);
%!   eval (recipe);
%!   picture = imread (fullfile (folder, "boundary.png"));
%! unwind_protect_cleanup
%!   cd (here);
%!   close all;
%!   confirm_recursive_rmdir (false);
%!   rmdir (folder, "s");
%! end_unwind_protect
%! rgb = double (picture);
%! ## The frame: the rows and columns most of whose pixels are dark.
%! dark = all (rgb < 90, 3);
%! frame_rows = find (mean (dark, 2) > 0.5);
%! frame_columns = find (mean (dark, 1) > 0.5);
%! assert (numel (frame_rows) >= 2 && numel (frame_columns) >= 2, "no frame found");
%! top = frame_rows(1);
%! right = frame_columns(end);
%! ## The staircase, in the axes' first colour, a blue.
%! blue = rgb(:, :, 3) > 150 & rgb(:, :, 1) < 80;
%! [rows, columns] = find (blue);
%! assert (numel (rows) > 300, "no staircase in the picture");
%! assert (min (rows) > top + 8,
%!         "the top step lies on the frame (staircase from row %d, frame at row %d)",
%!         min (rows), top);
%! assert (max (columns) >= right - 3,
%!         "the staircase stops at column %d, short of the frame's right edge at %d",
%!         max (columns), right);
