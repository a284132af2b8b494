// ZEL_HOT_INLINE: inlined into its callers in optimised builds only, for small functions on
// the evaluator's paths that the compiler might otherwise call out of line once a caller has
// grown past its inlining budget. An unoptimised build gives each inlined copy stack room of
// its own, and deep recursion would then overflow the native stack sooner, so there it is a
// plain inline.
#pragma once

#if defined(__OPTIMIZE__)
#define ZEL_HOT_INLINE [[gnu::always_inline]] inline
#else
#define ZEL_HOT_INLINE inline
#endif
