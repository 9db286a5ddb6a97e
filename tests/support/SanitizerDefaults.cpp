// The sanitizers' settings for every test program, built in so that they hold
// however a test is started: by ctest, by hand or under a debugger. (A
// discovered test's environment keeps only its first variable, so settings
// given there were silently lost.) The variables still override these.

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
#if defined(VELMO_SLOW_UNWIND_ON_MALLOC)
    // glib is built without frame pointers: only the slow unwinder reaches the
    // libgsf frame the leak suppression names. Too slow for every program.
    return "fast_unwind_on_malloc=0";
#else
    return "";
#endif
}

// Leaks wholly inside the libraries we link (see the file).
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" VELMO_SCRIPTS_DIR "/lsan.supp:print_suppressions=0";
}
#endif

// UndefinedBehaviorSanitizer has no such macro; the function is harmless without it.
extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1";
}

#if defined(__SANITIZE_THREAD__)
// Races wholly inside the uninstrumented Qt (see the file). die_after_fork=0:
// the status export starts python through QProcess; the child only execs, so
// the parent's threads do not matter to it.
extern "C" const char *__tsan_default_options()
{
    return "suppressions=" VELMO_SCRIPTS_DIR "/tsan-qt.supp:second_deadlock_stack=1:die_after_fork=0";
}
#endif
