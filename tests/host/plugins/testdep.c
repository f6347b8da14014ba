/* A shared library that one fixture plug-in needs but the loader cannot find:
 * it lies in a folder of its own, which no search path names. */
int m4tr_testdep_value(void)
{
    return 42;
}
