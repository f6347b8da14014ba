/*
 * Lets a test hand in a plain function, or a lambda without captures, that judges two bounds.
 */
using ClampFn = bool (*)(float lo, float hi);
void maps_SetClampForTests(ClampFn fn);
