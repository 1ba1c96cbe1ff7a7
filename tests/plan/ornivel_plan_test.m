## OrnivelPlan in Octave: the plug-in built for Octave, with its help file,
## on the path. Run by Octave's test.

%!test
%! ## The example of the help text, against its exact values.
%! [p, asn] = OrnivelPlan (10, 20, 5, [], [0 2 3 5 10]);
%! assert (size (p), [5 1]);
%! assert (size (asn), [5 1]);
%! assert (p(1), 0);
%! assert (asn(1), 10);
%! assert (p(2), 1 / 45, 4 * eps);
%! assert (p(3:5), [1; 1; 1], 4 * eps);
%! assert (asn(5), 2);

%!test
%! ## The plan library's numbers, to the last bit.
%! for c = plan_octave_cases ()
%!   [p, asn] = OrnivelPlan (c.inputs{:});
%!   assert (isequal (p, c.p));
%!   assert (isequal (asn, c.asn));
%! endfor

%!test
%! ## One column of p per element of K, whatever the shape of K; n = [] is N.
%! [p, asn] = OrnivelPlan (20, 10, 5, [], [0 1 2; 3 4 20]);
%! assert (size (p), [6 1]);
%! [q, bsn] = OrnivelPlan (20, 10, 5, 20, [0 3 1 4 2 20]);
%! assert (isequal (p, q));
%! assert (isequal (asn, bsn));
%! ## Column-major: K(4) is 4.
%! assert (isequal (OrnivelPlan (20, 10, 5, 20, 4), p(4)));
%! ## Integer and single inputs, converted as Octave converts them.
%! assert (isequal (OrnivelPlan (int32 (20), single (10), 5, uint8 (20), int16 ([0 1 2; 3 4 20])), p));

%!test
%! ## Refusals, each with its identifier.
%! calls = {{10, 20, 5, []}, 'OrnivelPlan:notEnoughInputs';
%!          {10, 20, 5, [], 11}, 'OrnivelPlan:invalidMarkedCount';
%!          {10, 20, 5, [], 2.5}, 'OrnivelPlan:invalidMarkedCount';
%!          {10, 20, 5, 0, 1}, 'OrnivelPlan:invalidSampleSize';
%!          {10, 200, 5, [], 1}, 'OrnivelPlan:splitCountOutOfRange';
%!          {NaN, 20, 5, [], 1}, 'OrnivelPlan:invalidPopulationSize';
%!          {10, 20, 5, [], 'a'}, 'OrnivelPlan:invalidInputType';
%!          {10, 20, 5, [], 1, ones(1, 10)}, 'OrnivelPlan:tooFewWeights'};
%! for j = 1:rows (calls)
%!   try
%!     OrnivelPlan (calls{j, 1}{:});
%!     error ('no error for call %d', j);
%!   catch err
%!     assert (err.identifier, calls{j, 2});
%!   end_try_catch
%! endfor

%!error <At most two outputs> [a, b, c] = OrnivelPlan (10, 20, 5, [], 1);

%!test
%! ## The help file is found beside the plug-in.
%! text = evalc ('help OrnivelPlan');
%! assert (! isempty (strfind (text, 'operating characteristic')));
