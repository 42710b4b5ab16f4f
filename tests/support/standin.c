/* A stand-in for a static library that marks its API with default visibility, as yyjson does.
   Linked whole into a test build of the shared library, its function must stay unexported. */
__attribute__((visibility("default"))) int standin_visible_answer(void) { return 42; }
