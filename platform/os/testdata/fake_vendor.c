/* A vendor library's stand-in: one export with a known answer. */
int ScaleVersion(void) { return 42; }
