/* A stand-in for the display program: appends its arguments, one per line after a line "--",
   to "oriaview-args.log" in its working folder, then sleeps (FAKE_ORIAVIEW_SECONDS, default 30)
   until it is killed. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  FILE* f = fopen("oriaview-args.log", "a");
  if (f) {
    fprintf(f, "--\n");
    for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    fclose(f);
  }
  const char* s = getenv("FAKE_ORIAVIEW_SECONDS");
  int seconds = s ? atoi(s) : 30;
  for (int i = 0; i < seconds * 10; ++i) usleep(100000);
  return 0;
}
