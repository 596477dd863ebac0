/* A vendor scale library's stand-in, built under each vendor file name. It exports the functions
 * the till's adapters bind ("__" names through asm labels), appends every call to a log, and
 * answers as the test scripts it through the Fake* exports: each function's result, and the
 * bytes it writes into the caller's buffer or returns as a text record. Built with
 * FAKE_LACKS_READ it lacks the read functions. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zavropos/app/common/balancefatory/vendor_abi.h"

#define MAX_NAMES 32
#define LOG_SIZE 65536

static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static char logText[LOG_SIZE];
static size_t logLen;

struct Script {
  char name[40];
  int32_t result;
  int hasResult;
  char bytes[256];
  int32_t len;
  int hasBytes;
};
static struct Script scripts[MAX_NAMES];

static struct Script* scriptOf(const char* name) {
  for (int i = 0; i < MAX_NAMES; ++i)
    if (strcmp(scripts[i].name, name) == 0) return &scripts[i];
  for (int i = 0; i < MAX_NAMES; ++i)
    if (scripts[i].name[0] == 0) {
      snprintf(scripts[i].name, sizeof scripts[i].name, "%s", name);
      return &scripts[i];
    }
  return &scripts[MAX_NAMES - 1];
}

static void logLine(const char* line) {
  pthread_mutex_lock(&mu);
  size_t n = strlen(line);
  if (logLen + n + 1 < LOG_SIZE) {
    memcpy(logText + logLen, line, n);
    logLen += n;
    logText[logLen++] = '\n';
  }
  pthread_mutex_unlock(&mu);
}

/* An argument text of up to 16 bytes, shown with its zero bytes as "\0". */
static void arg16(char* out, size_t cap, const char* a) {
  size_t o = 0;
  for (int i = 0; i < kScaleLibArg && o + 3 < cap; ++i) {
    if (a[i] == 0) {
      out[o++] = '\\';
      out[o++] = '0';
    } else {
      out[o++] = a[i];
    }
  }
  out[o] = 0;
}

static int32_t resultOf(const char* name, int32_t otherwise) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  int32_t r = s->hasResult ? s->result : otherwise;
  pthread_mutex_unlock(&mu);
  return r;
}

static void fill(const char* name, uint8_t* buf, size_t cap) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  if (s->hasBytes) memcpy(buf, s->bytes, (size_t)s->len < cap ? (size_t)s->len : cap);
  pthread_mutex_unlock(&mu);
}

static ScaleLibText returned;
static const ScaleLibText* textOf(const char* name) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  const ScaleLibText* r = NULL;
  if (s->hasBytes) {
    returned.Data = s->bytes;
    returned.Len = s->len;
    r = &returned;
  }
  pthread_mutex_unlock(&mu);
  return r;
}

/* ---- the test's side ---- */

void FakeReset(void) {
  pthread_mutex_lock(&mu);
  memset(scripts, 0, sizeof scripts);
  logLen = 0;
  pthread_mutex_unlock(&mu);
}

void FakeSetResult(const char* name, int32_t result) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  s->result = result;
  s->hasResult = 1;
  pthread_mutex_unlock(&mu);
}

void FakeSetBytes(const char* name, const char* bytes, int32_t len) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  if (len > (int32_t)sizeof s->bytes) len = sizeof s->bytes;
  memcpy(s->bytes, bytes, (size_t)len);
  s->len = len;
  s->hasBytes = 1;
  pthread_mutex_unlock(&mu);
}

/* Copies the log (one call a line) into buf; its whole length. */
int32_t FakeLog(char* buf, int32_t cap) {
  pthread_mutex_lock(&mu);
  size_t n = logLen < (size_t)cap ? logLen : (size_t)cap;
  memcpy(buf, logText, n);
  int32_t all = (int32_t)logLen;
  pthread_mutex_unlock(&mu);
  return all;
}

/* ---- the vendor functions ---- */

#ifndef FAKE_LACKS_READ
const ScaleLibText* read_port(int32_t port, const ScaleLibText* kind) {
  char line[128];
  snprintf(line, sizeof line, "read_port(%d,%.*s)", port, kind ? (int)kind->Len : 0,
           kind ? kind->Data : "");
  logLine(line);
  return textOf("read_port");
}

const ScaleLibText* GetCurrentWeight(void) {
  logLine("GetCurrentWeight()");
  return textOf("GetCurrentWeight");
}

int32_t read_standard(uint8_t* buffer) {
  logLine("read_standard()");
  fill("read_standard", buffer, 50);
  return resultOf("read_standard", 240);
}

int32_t read_standard_stdcall(uint8_t* buffer) {
  logLine("read_standard_stdcall()");
  fill("read_standard_stdcall", buffer, 32);
  return resultOf("read_standard_stdcall", 240);
}

int32_t GetWeightEx(uint8_t* buffer16) __asm__("__GetWeightEx");
int32_t GetWeightEx(uint8_t* buffer16) {
  logLine("__GetWeightEx()");
  fill("__GetWeightEx", buffer16, 16);
  return resultOf("__GetWeightEx", 0);
}
#endif

int32_t Initilize(void) {
  logLine("Initilize()");
  return resultOf("Initilize", 0);
}

int32_t send_tare(uint8_t* buffer) {
  char line[64];
  int zero = 1;
  for (int i = 0; i < 10; ++i) zero = zero && buffer[i] == 0;
  snprintf(line, sizeof line, "send_tare(%s)", zero ? "zero10" : "bytes");
  logLine(line);
  return resultOf("send_tare", 0);
}

int32_t send_zero(void) {
  logLine("send_zero()");
  return resultOf("send_zero", 0);
}

int32_t send_zero_stdcall(void) {
  logLine("send_zero_stdcall()");
  return resultOf("send_zero_stdcall", 0);
}

int32_t set_tare_bykey_stdcall(uint8_t* buffer) {
  int zero = 1;
  for (int i = 0; i < 32; ++i) zero = zero && buffer[i] == 0;
  logLine(zero ? "set_tare_bykey_stdcall(zero32)" : "set_tare_bykey_stdcall(bytes)");
  return resultOf("set_tare_bykey_stdcall", 0);
}

int32_t OpenPort16(const char* port16, const char* baud16) __asm__("__Open");
int32_t OpenPort16(const char* port16, const char* baud16) {
  char a[64], b[64], line[160];
  arg16(a, sizeof a, port16);
  arg16(b, sizeof b, baud16);
  snprintf(line, sizeof line, "__Open(%s,%s)", a, b);
  logLine(line);
  return resultOf("__Open", 0);
}

int32_t ChangeProtocol(int32_t protocol) __asm__("__ChangeProtocol");
int32_t ChangeProtocol(int32_t protocol) {
  char line[64];
  snprintf(line, sizeof line, "__ChangeProtocol(%d)", protocol);
  logLine(line);
  return resultOf("__ChangeProtocol", 0);
}

int32_t SetUnitValue(int32_t unit, const char* value16) __asm__("__SetUnitValue");
int32_t SetUnitValue(int32_t unit, const char* value16) {
  char a[64], line[128];
  arg16(a, sizeof a, value16);
  snprintf(line, sizeof line, "__SetUnitValue(%d,%s)", unit, a);
  logLine(line);
  return resultOf("__SetUnitValue", 0);
}

int32_t CloseScale(void) __asm__("__Close");
int32_t CloseScale(void) {
  logLine("__Close()");
  return resultOf("__Close", 0);
}
