function varargout = OrnivelPrior(varargin)
%ORNIVELPRIOR Prior weights over K from what is known.
%   w = OrnivelPrior(N, limitPercent, method, parameters...)
%
%   The prior weights w(1) = w[0] ... w(N+1) = w[N] of K = 0..N marked items
%   that a statement of what is known gives, for Ornivel and OrnivelPlan:
%     b = Ornivel(N, 5, 5, OrnivelPrior(N, 5, 'sample', 2, 120));
%   Every prior but the uniform one is a beta-binomial(alpha, beta) over K,
%   the conjugate family of sampling without replacement; c is the split
%   count floor(N*limitPercent/100), as for Ornivel.
%     'uniform'                  every K weighs the same: w is all ones
%                                (Ornivel(N, limitPercent, oddsPercent)
%                                without weights is the uniform prior's own
%                                path).
%     'beta-binomial', a, b      alpha = a > 0, beta = b > 0; as if a-1
%                                marked in a+b-2 items had been seen.
%     'sample', k, n[, f]        an earlier sample of n items with k marked,
%                                weighed by 0 < f <= 1 (default 1):
%                                beta-binomial(1+f*k, 1+f*(n-k)), as if f*k
%                                marked in f*n items had been seen.
%     'impartial'                beta-binomial(1, beta) with beta found so
%                                that P(K <= c) = 1/2: as if 0 marked in
%                                beta-1 items had been seen.
%     'excess', p                beta-binomial(1, beta) with P(K > c) = p,
%                                0 < p < 1: as if 0 marked in beta-1 items.
%     'expected', rate, conf     beta-binomial(1+rate*m, 1+(1-rate)*m) with m
%                                found so that P(K <= c) = conf; its mode is
%                                the expected rate, 0 <= rate <
%                                limitPercent/100, 0 < conf < 1: as if rate*m
%                                marked in m items had been seen.
%   The parameters are numbers, one per input or several in one array
%   (OrnivelPrior(N, 5, 'sample', [2 120])).
%
%   The weights are the beta-binomial probabilities times one factor (the
%   largest weight is 1), made by the ratio recursion in extended precision
%   from the mode outward, and are the same bits on every build and in every
%   front end (ornivel prior, Python, R). beta and m are found by a bisection
%   over the doubles, the same on every build. A weight below 2^-1022 is 0.
%
%   Inputs
%     N, limitPercent  as for Ornivel (a real, full numeric or logical array;
%                      the first element is used).
%     method           the name of the prior, as text.
%
%   Output
%     w                a column of N+1 weights.
%
%   Errors (error identifiers)
%     OrnivelPrior:notEnoughInputs        fewer than three inputs.
%     OrnivelPrior:tooManyOutputs         more than one output asked for.
%     OrnivelPrior:invalidInputType       N, limitPercent or a parameter is
%                                         not a non-empty, real, full numeric
%                                         or logical array, or method is not
%                                         text.
%     OrnivelPrior:invalidPopulationSize  N is NaN or infinite, truncates to
%                                         less than 1, or exceeds 2147483647.
%     OrnivelPrior:splitCountOutOfRange   c lies outside -1..N, or is -1 or N
%                                         where the prior weighs both ranges
%                                         ('impartial', 'excess', 'expected').
%     OrnivelPrior:unknownMethod          method is none of the names above.
%     OrnivelPrior:invalidParameterCount  too few or too many parameters.
%     OrnivelPrior:invalidParameter       a parameter is out of its range,
%                                         NaN or infinite.
%     OrnivelPrior:unreachablePrior       no prior of the family meets the
%                                         statement (a confidence no earlier
%                                         sample with that rate gives).
%     OrnivelPrior:outOfMemory            the N+1 weights cannot be had.
%     OrnivelPrior:pluginNotFound         this help file was called because
%                                         the compiled plug-in is not beside
%                                         it.
%
%   Example: last year 2 of 120 sampled items were marked
%     w = OrnivelPrior(250, 2.8, 'sample', 2, 120);
%     b = Ornivel(250, 2.8, 5, w);   % the boundary with last year's sample
%                                    % as the prior (2 3 3 ... 8)

% This file carries the help text. The computation is the compiled plug-in
% beside it, which takes precedence over this file; the body below runs only
% when the plug-in is missing.
error('OrnivelPrior:pluginNotFound', ...
      'OrnivelPrior: the compiled plug-in (OrnivelPrior.mex or the host''s MEX file) is not beside OrnivelPrior.m in %s.', ...
      fileparts(mfilename('fullpath')));
end
