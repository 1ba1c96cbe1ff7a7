## [result, identifier] = ornivel_try_call (args...): Ornivel (args...), with
## the identifier of its error ("" and no result when it succeeded or
## failed, respectively). For call_in_fp_state, which cannot see an error's
## identifier through Octave's mexCallMATLAB.
function [result, identifier] = ornivel_try_call (varargin)
  result = [];
  identifier = "";
  try
    result = Ornivel (varargin{:});
  catch err
    identifier = err.identifier;
  end
end
