function varargout = OrnivelPlan(varargin)
%ORNIVELPLAN Operating characteristic and average sample number of the plan.
%   [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K)
%   [p, asn] = OrnivelPlan(N, limitPercent, oddsPercent, n, K, weights)
%
%   Ornivel(N, limitPercent, oddsPercent[, weights]) gives a boundary b:
%   after i draws, accept the excess range when b(i) or more of them are
%   marked. Used as a sampling plan, items are drawn one at a time without
%   putting them back until the marked count reaches the boundary, or until
%   n items are drawn. OrnivelPlan tells what this plan does when the
%   population truly holds K marked items:
%     p(j)    the probability that the boundary is reached within n draws
%             when K(j) items are marked (the operating characteristic);
%     asn(j)  the expected number of items drawn, the draw that reaches the
%             boundary or n if none does (the average sample number).
%   Both are computed exactly (up to double rounding; the relative error is
%   near 1e-15 for small N and 1e-14 for thousands of draws) by a recursion
%   over the draws, and are the same, bit for bit, on every run and with any
%   number of processors; the values of K are shared out among all of them.
%
%   Inputs (each a real, full numeric or logical array, converted to double
%   as the host converts it; of N, limitPercent, oddsPercent and n only the
%   first element is used)
%     N, limitPercent, oddsPercent, weights
%                   as for Ornivel: the boundary is exactly Ornivel's.
%     n             the largest sample size, a whole number from 1 to N;
%                   [] means N.
%     K             the true numbers of marked items to evaluate: whole
%                   numbers from 0 to N, in any shape (0:N for the whole
%                   curve).
%
%   Outputs
%     p, asn        columns with one element for each element of K, in the
%                   order of K.
%
%   Time: the boundary's first, as for Ornivel (help Ornivel shows the
%   measured times), then n times the width of the boundary's band for each
%   K; at N = 10^4 a curve of 101 values of K takes milliseconds after the
%   boundary. A call that needs more memory than the machine has available
%   is refused at once. In GNU Octave, Ctrl-C stops a call within a fraction
%   of a second (OrnivelPlan:interrupted); the host whose MEX interface the
%   plug-in is built for offers no way to notice Ctrl-C, and there a call
%   cannot be interrupted once started.
%
%   Errors (error identifiers)
%     OrnivelPlan:notEnoughInputs        fewer than five inputs.
%     OrnivelPlan:tooManyInputs          more than six inputs.
%     OrnivelPlan:tooManyOutputs         more than two outputs asked for.
%     OrnivelPlan:invalidInputType       an input is not a real, full numeric
%                                        or logical array, or is empty (n may
%                                        be []).
%     OrnivelPlan:invalidPopulationSize  N is NaN or infinite, truncates to
%                                        less than 1, or exceeds 2147483647.
%     OrnivelPlan:splitCountOutOfRange   c = floor(N*limitPercent/100) lies
%                                        outside -1..N, or limitPercent is NaN.
%     OrnivelPlan:invalidSampleSize      n is not a whole number from 1 to N.
%     OrnivelPlan:invalidMarkedCount     an element of K is not a whole number
%                                        from 0 to N.
%     OrnivelPlan:tooFewWeights          the weights hold fewer than N+1 values.
%     OrnivelPlan:outOfMemory            the boundary or the plan's working
%                                        memory cannot be allocated (a hopeless
%                                        N is refused at once).
%     OrnivelPlan:computationFailed      the computation failed otherwise.
%     OrnivelPlan:interrupted            Ctrl-C during the call, in GNU
%                                        Octave; the results were dropped.
%     OrnivelPlan:pluginNotFound         this help file was called because the
%                                        compiled plug-in is not beside it.
%
%   Example: 10 items, limit 20 % (c = 2), odds 5 %, up to 10 draws
%     [p, asn] = OrnivelPlan(10, 20, 5, [], [0 2 3 5 10]);
%     [p, asn]
%     ans =
%             0   10.0000
%        0.0222    9.8222
%        1.0000    7.9500
%        1.0000    5.0000
%        1.0000    2.0000
%   With no marked item the boundary is never reached and all 10 items are
%   drawn. With 2 (= c, tolerable) it is reached with probability 1/45,
%   when the first two draws are both marked. With 3 or more (excess) it is
%   always reached, on average after 7.95 draws for K = 3 and 2 for K = 10.

% This file carries the help text. The computation is the compiled plug-in
% beside it, which takes precedence over this file; the body below runs only
% when the plug-in is missing.
error('OrnivelPlan:pluginNotFound', ...
      'OrnivelPlan: the compiled plug-in (OrnivelPlan.mex or the host''s MEX file) is not beside OrnivelPlan.m in %s.', ...
      fileparts(mfilename('fullpath')));
end
