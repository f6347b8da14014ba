#pragma once
// Functions compiled once per processor kind and chosen at load time, for the
// few loops whose wider vectors pay. The clones' resolver runs before the
// thread sanitizer's runtime is up, which ends such a program before main, so
// that build (and compilers without the attribute) take the default only.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define M4TR_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define M4TR_TARGET_CLONES(...)
#endif
