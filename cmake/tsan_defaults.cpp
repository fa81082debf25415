// Linked into every program of a ThreadSanitizer build: a data race fails the run at once.
// Options set in the environment still win.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
