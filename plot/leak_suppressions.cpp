// Fontconfig, which cairo asks for fonts, keeps its caches for the life of
// the process and never frees them; LeakSanitizer builds would report them
// at exit as leaks of ours, and list the suppression on standard error,
// which the tests read. LeakSanitizer reads these hooks at start; other
// builds never call them. Linked into the program and its tests directly,
// not through the library, so that the linker always keeps them.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
