// Linked into every program of a sanitizer build: any report ends the run with a failure, and
// undefined behaviour shows where it happened. Options set in the environment still win.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:halt_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
