// Built into every program of the sanitizer build (ZMAB_SANITIZE): the
// sanitizers' settings travel with the programs, so that zmab started by a
// test inside tmux, mkinstall and term_probe are checked as the tests are,
// and so is a program started by hand from build-asan.
extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "detect_stack_use_after_return=1:strict_string_checks=1";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" ZMAB_LSAN_SUPPRESSIONS;
}

}  // extern "C"
