// A module for the library tests: C exports that dlsym finds by name.
extern "C" int quor_test_add(int a, int b) { return a + b; }

static int g_calls = 0;
extern "C" int quor_test_count_calls() { return ++g_calls; }
