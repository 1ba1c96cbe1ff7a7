## The Ornivel plug-in called from an Octave session whose floating-point
## state is not the default: unmasked exceptions, another x87 precision or
## rounding, SSE rounding, flush-to-zero. Every call, good or refused, gives
## the result or the error of the default state, no signal ends the session,
## and the session's state is as it was afterwards, without a flag raised.
## call_in_fp_state sets the state around one call, the error caught inside.

%!test
%! states = [
%!   0x037F 0x1F80   # the default
%!   0x007F 0x1F80   # x87 24-bit significand
%!   0x027F 0x1F80   # x87 53-bit significand
%!   0x0F7F 0x1F80   # x87 rounding toward zero
%!   0x0340 0x1F80   # every x87 exception unmasked
%!   0x037F 0x1F00   # SSE invalid unmasked
%!   0x037F 0x1D80   # SSE zero-divide unmasked
%!   0x037F 0x0F80   # SSE precision unmasked
%!   0x037F 0x0000   # every SSE exception unmasked
%!   0x037F 0x3F80   # SSE rounding down
%!   0x037F 0x9FC0   # SSE flush-to-zero and denormals-are-zero
%!   0x0C40 0xE040   # all of it at once
%! ];
%! calls = {
%!   {10, 20, 5}                        ""
%!   {10.9, 20, 5}                      ""
%!   {10, 20, 5e-320}                   ""
%!   {10, 30, 5, zeros(11, 1)}          ""
%!   {int32(250), single(2.8), 5}       ""
%!   {NaN, 20, 5}                       "Ornivel:invalidPopulationSize"
%!   {0.5, 20, 5}                       "Ornivel:invalidPopulationSize"
%!   {10, NaN, 5}                       "Ornivel:splitCountOutOfRange"
%!   {10, 20, 5, ones(3, 1)}            "Ornivel:tooFewWeights"
%!   {10, "20", 5}                      "Ornivel:invalidInputType"
%! };
%! for s = 1:rows (states)
%!   for c = 1:rows (calls)
%!     [args, identifier] = calls{c, :};
%!     what = sprintf ("call %d under x87 control %04x, MXCSR %04x", c, states(s, 1), states(s, 2));
%!     [seen, got, raised] = call_in_fp_state (states(s, 1), states(s, 2), args{:});
%!     assert (isequal (seen, [states(s, 1), 0, states(s, 2)]),
%!             "%s: state afterwards %s", what, mat2str (seen));
%!     assert (strcmp (raised, identifier), "%s: error \"%s\"", what, raised);
%!     if (isempty (identifier))
%!       assert (isequal (got, Ornivel (args{:})), "%s: another result", what);
%!     end
%!   end
%! end
