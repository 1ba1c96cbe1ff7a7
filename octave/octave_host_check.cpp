// Fails the build when the gateway would be compiled against anything but
// Octave's own mex.h: our declarations of the host API live in a folder of
// their own and must never reach this target's include path.
#include "mex.h"

#if defined(ORNIVEL_HOST_API_MEX_H)
#error "the Octave plug-in sees our own host API declarations instead of Octave's mex.h"
#endif
#if !defined(octave_mex_h)
#error "the Octave plug-in must be compiled against Octave's mex.h"
#endif

static_assert(sizeof(mwSize) == 8, "Octave's mwSize is a 64-bit word on x86-64");
