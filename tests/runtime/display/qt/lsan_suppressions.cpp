// Leaks that LeakSanitizer reports inside system libraries that Qt loads, not in our code:
// fontconfig keeps its configuration caches until the process ends, and on an X server the
// platform's D-Bus connection keeps a buffer. The sanitizer runtime
// reads this list at start-up; without the sanitizer nothing calls it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
