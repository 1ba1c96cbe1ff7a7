## Tests of the installed package: test Ornivel runs them.

%!shared x86_64
%! ## Ties in real arithmetic come out differently on the two word sizes.
%! x86_64 = strncmp (computer (), "x86_64", 6);

%!assert (Ornivel (10, 20, 5), [2 2 3 3 3 3 3 3 3 3]')
%!assert (Ornivel (10, 20, 50), [1 1 2 2 2 3 3 3 3 3]')
%!assert (Ornivel (18, 10, 5), [1; 2 * ones(17, 1)])
%!assert (Ornivel (1, 50, 5), 1)

%!test
%! if (x86_64)
%!   assert (Ornivel (8, 20, 10), [1 2 2 2 2 2 2 2]');
%!   assert (Ornivel (7, 50, 100), [1 1 2 2 3 3 4]');
%!   assert (Ornivel (10, 10, 100), [1 1 1 2 2 2 2 2 2 2]');
%! else
%!   assert (Ornivel (8, 20, 10), [2 2 2 2 2 2 2 2]');
%!   assert (Ornivel (7, 50, 100), [1 2 2 3 3 4 4]');
%! end

## The split count is the floor of the split product rounded to double.
%!assert (Ornivel (250, 2.8, 5)(end), 8)
%!assert (Ornivel (250, 1.2, 5)(end), 4)
%!assert (Ornivel (50, 58, 5)(end), 30)

## Three inputs: uniform prior; four: prior weights; five or more: uniform.
%!test
%! if (x86_64)
%!   assert (Ornivel (13, 50, 100), [1 1 2 2 3 3 4 5 5 6 6 7 7]');
%!   assert (Ornivel (13, 50, 100, ones (14, 1)), [1 1 2 3 3 4 4 5 5 6 6 7 7]');
%! end
%! assert (Ornivel (13, 50, 100, ones (1, 14), "ignored"), Ornivel (13, 50, 100));
%!assert (Ornivel (10, 30, 5, [0 0 0 0 1 1 1 1 1 1 1]), [1 1 1 1 1 1 1 2 3 4]')
%!assert (Ornivel (10, 20, 5, [ones(11, 1); NaN]), [2 2 3 3 3 3 3 3 3 3]')

%!test
%! b = Ornivel (10.9, 20, 5);
%! assert (size (b), [10 1]);
%! assert (class (b), "double");

%!test
%! Ornivel (10, 20, 5);
%! assert (ans, [2 2 3 3 3 3 3 3 3 3]');

## Numbers of any numeric class, and logicals, are read as doubles.
%!assert (Ornivel (int32 (250), 2.8, 5), Ornivel (250, 2.8, 5))
%!assert (Ornivel (10, single (20), uint8 (5)), Ornivel (10, 20, 5))
%!assert (Ornivel (10, 30, 5, logical ([0 0 0 0 1 1 1 1 1 1 1])), [1 1 1 1 1 1 1 2 3 4]')

%!error id=Ornivel:notEnoughInputs Ornivel ()
%!error id=Ornivel:notEnoughInputs Ornivel (10, 20)
%!error id=Ornivel:invalidInputType Ornivel ([], 20, 5)
%!error id=Ornivel:invalidInputType Ornivel ("10", 20, 5)
%!error id=Ornivel:invalidInputType Ornivel (10, {20}, 5)
%!error id=Ornivel:invalidInputType Ornivel (10, 20, "5")
%!error id=Ornivel:invalidInputType Ornivel (10, 20, 5, "ones")
%!error id=Ornivel:tooManyOutputs [a, b] = Ornivel (10, 20, 5)
%!error id=Ornivel:invalidInputType Ornivel (10 + 1i, 20, 5)
%!error id=Ornivel:invalidInputType Ornivel (10, 20, 5, sparse (ones (11, 1)))
%!error id=Ornivel:invalidPopulationSize Ornivel (0.5, 20, 5)
%!error id=Ornivel:invalidPopulationSize Ornivel (NaN, 20, 5)
%!error id=Ornivel:invalidPopulationSize Ornivel (Inf, 20, 5)
%!error id=Ornivel:invalidPopulationSize Ornivel (3e9, 20, 5)
%!error id=Ornivel:splitCountOutOfRange Ornivel (10, 110, 5)
%!error id=Ornivel:splitCountOutOfRange Ornivel (10, -20, 5)
%!error id=Ornivel:splitCountOutOfRange Ornivel (10, NaN, 5)
%!error id=Ornivel:tooFewWeights Ornivel (10, 20, 5, ones (10, 1))

%!demo
%! ## The boundary of 250 items at a limit of 2.8 % (c = 7) and odds of 5 %,
%! ## as a staircase: after i draws, the excess range K > 7 is accepted once
%! ## b(i) of them are marked. The dashed line is c + 1 = 8, the last value.
%! ## Without a display (octave-cli), plot with the gnuplot toolkit and print
%! ## to a file: graphics_toolkit ("gnuplot"); figure ("visible", "off");
%! ## then, after the demo, print ("-dpng", "boundary.png").
%! b = Ornivel (250, 2.8, 5);
%! stairs (b, "linewidth", 2);
%! hold on;
%! plot ([1 numel(b)], [b(end) b(end)], "--r");
%! hold off;
%! axis ([1 numel(b) 0 b(end) + 1]);
%! xlabel ("sample size (items drawn)");
%! ylabel ("marked items");
%! title ("Ornivel (250, 2.8, 5)");
