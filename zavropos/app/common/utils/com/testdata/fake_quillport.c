/* A stand-in for Quillport.dll that appends each call to the file named by
   ZAVRO_FAKE_QUILLPORT_LOG: "add <kind> <text>", "print <printer>|<font>|<size>". Built once
   without AddPrintData to stand for a library that lacks it. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <uchar.h>

static int pending = 0;

static void put16(FILE* f, const char16_t* s) {
  for (; s && *s; ++s) {
    uint32_t c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1]) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) {
      fputc((int)c, f);
    } else if (c < 0x800) {
      fputc(0xC0 | (c >> 6), f);
      fputc(0x80 | (c & 0x3F), f);
    } else if (c < 0x10000) {
      fputc(0xE0 | (c >> 12), f);
      fputc(0x80 | ((c >> 6) & 0x3F), f);
      fputc(0x80 | (c & 0x3F), f);
    } else {
      fputc(0xF0 | (c >> 18), f);
      fputc(0x80 | ((c >> 12) & 0x3F), f);
      fputc(0x80 | ((c >> 6) & 0x3F), f);
      fputc(0x80 | (c & 0x3F), f);
    }
  }
}

static FILE* logFile(void) {
  const char* path = getenv("ZAVRO_FAKE_QUILLPORT_LOG");
  return path ? fopen(path, "ab") : NULL;
}

#ifndef FAKE_WITHOUT_ADD
int32_t AddPrintData(const char16_t* text, int32_t kind) {
  FILE* f = logFile();
  if (f) {
    fprintf(f, "add %d ", (int)kind);
    put16(f, text);
    fputc('\n', f);
    fclose(f);
  }
  return ++pending;
}
#endif

int32_t WinDrvPrint(const char16_t* printer, const char16_t* font, int32_t size) {
  FILE* f = logFile();
  if (f) {
    fputs("print ", f);
    put16(f, printer);
    fputc('|', f);
    put16(f, font);
    fprintf(f, "|%d\n", (int)size);
    fclose(f);
  }
  int n = pending;
  pending = 0;
  return n;
}

int32_t WinDrvPrintResult(void) {
  const char* r = getenv("ZAVRO_FAKE_QUILLPORT_RESULT");
  return r ? atoi(r) : 0;
}
