## The Ornivel plug-in as Octave calls it, wherever it comes from (the build
## folder or the installed package): the model's vectors, the call forms,
## N-by-1 results, every rejection by identifier, and the help text. Run by
## Octave's test with model_cases on the path and Ornivel resolving to the
## plug-in under test.

%!function v = find_vector (vectors, name)
%!  index = find (strcmp ({vectors.name}, name));
%!  if (numel (index) != 1)
%!    error ("the model has no single vector named '%s'", name);
%!  end
%!  v = vectors(index).expected;
%!endfunction

%!function text = describe (value)
%!  if (ischar (value))
%!    text = ["\"" value "\""];
%!  elseif ((isnumeric (value) || islogical (value)) && ! isempty (value) && numel (value) <= 3)
%!    text = sprintf ("%s(%s)", class (value), num2str (full (value)));
%!  elseif (isnumeric (value) || islogical (value))
%!    text = sprintf ("%s %s", class (value), mat2str (size (value)));
%!  else
%!    text = class (value);
%!  end
%!endfunction

%!shared vectors, splits, base, uniform, weighted
%! [vectors, splits] = model_cases ();
%! base = find_vector (vectors, "twenty percent, odds 5");
%! ## On a tie the uniform prior and all-ones weights part, so the N = 13
%! ## pair tells which prior a call selected.
%! uniform = find_vector (vectors, "uniform on a tie");
%! weighted = find_vector (vectors, "unit weights differ from uniform on a tie");

%!test
%! plugin = which ("Ornivel");
%! assert (numel (plugin) > 4 && strcmp (plugin(end-3:end), ".mex"),
%!         "Ornivel resolves to %s, not to the plug-in", plugin);

## The model's vectors, with the uniform prior or the weights given.
%!test
%! for v = vectors
%!   if (isempty (v.weights))
%!     got = Ornivel (v.n, v.limitPercent, v.oddsPercent);
%!   else
%!     got = Ornivel (v.n, v.limitPercent, v.oddsPercent, v.weights);
%!   end
%!   assert (isa (got, "double") && isreal (got) && isequal (size (got), [v.n 1])
%!           && isequal (got, v.expected),
%!           "%s: Ornivel(%g, %g, %g) gave %s, expected %s", v.name, v.n, v.limitPercent,
%!           v.oddsPercent, mat2str (got'), mat2str (v.expected'));
%! end

## The split count shows in the last element, c + 1.
%!test
%! for s = splits
%!   got = Ornivel (s.n, s.limitPercent, 5);
%!   assert (got(end) == s.splitCount + 1, "N = %d, limitPercent = %g: last element %g, expected %d",
%!           s.n, s.limitPercent, got(end), s.splitCount + 1);
%! end

## Call forms.
%!test
%! forms = {
%!   "three inputs: uniform prior",          {13, 50, 100},                      uniform
%!   "four inputs: weights",                 {13, 50, 100, ones(14, 1)},         weighted
%!   "weights as a row",                     {13, 50, 100, ones(1, 14)},         weighted
%!   "weights as a matrix",                  {13, 50, 100, ones(2, 7)},          weighted
%!   "weights after the first N+1 ignored",  {13, 50, 100, [ones(14, 1); NaN]},  weighted
%!   "five inputs: uniform prior",           {13, 50, 100, ones(14, 1), 0},      uniform
%!   "five inputs, empty fourth not read",   {13, 50, 100, [], "x"},             uniform
%!   "six inputs",                           {13, 50, 100, "a", {}, struct()},   uniform
%!   "only first elements of 1 to 3 read",   {[10 99], [20; 0], [5 7 9]},        base
%!   "N = 10.9 truncates to 10",             {10.9, 20, 5},                      base
%! };
%! for row = forms'
%!   [what, args, expected] = row{:};
%!   got = Ornivel (args{:});
%!   assert (isequal (size (got), size (expected)) && isequal (got, expected),
%!           "%s: gave %s, expected %s", what, mat2str (got'), mat2str (expected'));
%! end

## No output requested: the result still lands in ans and is displayed.
%!test
%! clear ans;
%! Ornivel (10, 20, 5);
%! assert (exist ("ans", "var") && isequal (ans, base), "nargout 0 leaves the result in ans");
%! shown = evalc ("Ornivel (10, 20, 5)");
%! assert (! isempty (strfind (shown, "ans =")) && ! isempty (strfind (shown, "   2\n   2\n   3\n")),
%!         "nargout 0 without a semicolon displays the column, got:\n%s", shown);

## Every rejection, caught and checked by identifier and by the input named.
%!test
%! huge = 2147483648;
%! rejections = {
%!   {}                                    "Ornivel:notEnoughInputs"        "Three inputs"
%!   {10}                                  "Ornivel:notEnoughInputs"        "given 1"
%!   {10, 20}                              "Ornivel:notEnoughInputs"        "given 2"
%!   {[], 20, 5}                           "Ornivel:invalidInputType"       "Input 1 (N)"
%!   {10, [], 5}                           "Ornivel:invalidInputType"       "Input 2 (limitPercent)"
%!   {10, 20, zeros(1, 0)}                 "Ornivel:invalidInputType"       "Input 3 (oddsPercent)"
%!   {10, 20, 5, []}                       "Ornivel:invalidInputType"       "Input 4 (weights)"
%!   {"10", 20, 5}                         "Ornivel:invalidInputType"       "Input 1 (N)"
%!   {10, "20", 5}                         "Ornivel:invalidInputType"       "Input 2 (limitPercent)"
%!   {10, 20, {5}}                         "Ornivel:invalidInputType"       "Input 3 (oddsPercent)"
%!   {struct("n", 10), 20, 5}              "Ornivel:invalidInputType"       "Input 1 (N)"
%!   {@sin, 20, 5}                         "Ornivel:invalidInputType"       "Input 1 (N)"
%!   {10, 20, 5, repmat("1", 1, 11)}       "Ornivel:invalidInputType"       "Input 4 (weights)"
%!   {10, 20, 5, {ones(11, 1)}}            "Ornivel:invalidInputType"       "Input 4 (weights)"
%!   {complex(single(10), 0), 20, 5}       "Ornivel:invalidInputType"       "complex"
%!   {single(10), 20, single(5) * 1i}      "Ornivel:invalidInputType"       "complex"
%!   {10, 20, 5, sparse(true(11, 1))}      "Ornivel:invalidInputType"       "sparse"
%!   {10 + 1i, 20, 5}                      "Ornivel:invalidInputType"       "complex"
%!   {10, complex(20, 0), 5}               "Ornivel:invalidInputType"       "complex"
%!   {10, 20, 5, ones(11, 1) * 1i}         "Ornivel:invalidInputType"       "complex"
%!   {sparse(10), 20, 5}                   "Ornivel:invalidInputType"       "sparse"
%!   {10, 20, 5, sparse(ones(11, 1))}      "Ornivel:invalidInputType"       "sparse"
%!   {0.5, 20, 5}                          "Ornivel:invalidPopulationSize"  "at least 1"
%!   {0, 20, 5}                            "Ornivel:invalidPopulationSize"  "at least 1"
%!   {-3, 20, 5}                           "Ornivel:invalidPopulationSize"  "at least 1"
%!   {NaN, 20, 5}                          "Ornivel:invalidPopulationSize"  "NaN or infinite"
%!   {Inf, 20, 5}                          "Ornivel:invalidPopulationSize"  "NaN or infinite"
%!   {-Inf, 20, 5}                         "Ornivel:invalidPopulationSize"  "NaN or infinite"
%!   {3e9, 20, 5}                          "Ornivel:invalidPopulationSize"  "at most 2147483647"
%!   {huge, 20, 5}                         "Ornivel:invalidPopulationSize"  "at most 2147483647"
%!   {10, 110, 5}                          "Ornivel:splitCountOutOfRange"   "Input 2 (limitPercent)"
%!   {10, -20, 5}                          "Ornivel:splitCountOutOfRange"   "Input 2 (limitPercent)"
%!   {10, -10.5, 5}                        "Ornivel:splitCountOutOfRange"   "Input 2 (limitPercent)"
%!   {10, NaN, 5}                          "Ornivel:splitCountOutOfRange"   "Input 2 (limitPercent)"
%!   {10, Inf, 5}                          "Ornivel:splitCountOutOfRange"   "Input 2 (limitPercent)"
%!   {10, 20, 5, ones(10, 1)}              "Ornivel:tooFewWeights"          "at least N+1 = 11"
%!   {10, 20, 5, 1}                        "Ornivel:tooFewWeights"          "holds 1"
%! };
%! for row = rejections'
%!   [args, identifier, phrase] = row{:};
%!   call = sprintf ("Ornivel(%s)", strjoin (cellfun (@describe, args, "UniformOutput", false), ", "));
%!   accepted = true;
%!   try
%!     Ornivel (args{:});
%!   catch err
%!     accepted = false;
%!     assert (strcmp (err.identifier, identifier), "%s: identifier %s, expected %s", call,
%!             err.identifier, identifier);
%!     assert (! isempty (strfind (err.message, phrase)), "%s: message \"%s\" lacks \"%s\"", call,
%!             err.message, phrase);
%!   end
%!   assert (! accepted, "%s: accepted, expected %s", call, identifier);
%! end
%! ## The limits of the accepted range sit right next to the rejections.
%! assert (isequal (size (Ornivel (10, 109.99, 5)), [10 1]), "limitPercent 109.99 gives c = N");
%! assert (Ornivel (10, -10, 5)(end) == 0, "limitPercent -10 gives c = -1");
%! assert (isequal (Ornivel (1.5, 20, 5), 1), "N = 1.5 truncates to a single item");
%! ## Octave is still in good order after all of them.
%! assert (isequal (Ornivel (10, 20, 5), base), "a good call after the rejections");

## More than one output is refused before any work, with an identifier.
%!error <One output is returned> [a, b] = Ornivel (10, 20, 5)
%!test
%! identifier = "";
%! try
%!   [a, b] = Ornivel (10, 20, 5);
%! catch err
%!   identifier = err.identifier;
%! end
%! assert (identifier, "Ornivel:tooManyOutputs");

## Every numeric class and logical, for each input, gives the bits of the
## same values in double (a logical holds 1 where a number is expected).
%!test
%! classes = {"single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", ...
%!            "uint64", "logical"};
%! priors = [0 0 0 0 1 1 1 1 1 1 1];
%! for name = classes
%!   convert = str2func (name{1});
%!   for input = 1:4
%!     args = {10, 30, 5, priors};
%!     if (strcmp (name{1}, "logical") && input < 4)
%!       args{input} = 1;
%!     end
%!     expected = Ornivel (args{:});
%!     args{input} = convert (args{input});
%!     got = Ornivel (args{:});
%!     assert (isa (got, "double") && isequal (got, expected),
%!             "input %d of class %s: gave %s, expected %s", input, name{1}, mat2str (got'),
%!             mat2str (expected'));
%!   end
%! end
%!assert (Ornivel (int32 (250), 2.8, 5), Ornivel (250, 2.8, 5))
## A 64-bit integer beyond 2^53 is the double that Octave itself makes of it.
%!test
%! big = intmax ("int64") - 2;
%! priors = [0 0 0 0 1 1 1 1 1 1];
%! assert (Ornivel (10, 30, 5, [priors big]), Ornivel (10, 30, 5, [priors double(big)]));

## help Ornivel: the help file that goes with the plug-in, its example true.
%!test
%! text = evalc ("help Ornivel");
%! example = strtrim (disp (Ornivel (10, 20, 5)'));
%! for phrase = {"Ornivel(N, limitPercent, oddsPercent)", ...
%!               "Ornivel(N, limitPercent, oddsPercent, weights)", "N-by-1", "c + 1", ...
%!               "percent", "Ornivel:notEnoughInputs", "Ornivel:invalidInputType", ...
%!               "Ornivel:invalidPopulationSize", "Ornivel:splitCountOutOfRange", ...
%!               "Ornivel:tooFewWeights", "Ornivel:outOfMemory", "Ornivel:tooManyOutputs", ...
%!               "N squared", "cannot be interrupted", "Ornivel(10, 20, 5)", example}
%!   assert (! isempty (strfind (text, phrase{1})), "help Ornivel lacks \"%s\"", phrase{1});
%! end

## Without the plug-in beside it, the help file says so instead of acting as
## a script.
%!test
%! plugin = which ("Ornivel");
%! lone = tempname ();
%! mkdir (lone);
%! copyfile (file_in_loadpath ("Ornivel.m"), lone);
%! addpath (lone);
%! confirm_recursive_rmdir (false);
%! unwind_protect
%!   identifier = "";
%!   try
%!     Ornivel (10, 20, 5);
%!   catch err
%!     identifier = err.identifier;
%!   end
%!   assert (strcmp (identifier, "Ornivel:pluginNotFound"), "the help file alone raised %s",
%!           identifier);
%! unwind_protect_cleanup
%!   rmpath (lone);
%!   rmdir (lone, "s");
%! end_unwind_protect
%! assert (strcmp (which ("Ornivel"), plugin), "the plug-in is back after rmpath");
