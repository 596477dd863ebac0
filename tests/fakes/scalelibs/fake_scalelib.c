/* A vendor scale library's stand-in, built under each vendor file name. It exports the functions
 * the till's adapters bind ("__" names through asm labels), appends every call to a log, and
 * answers as the test scripts it through the Fake* exports: each function's result, and the
 * bytes it writes into the caller's buffer or returns as a text record. Built with
 * FAKE_LACKS_READ it lacks the read functions. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zavropos/app/common/balancefatory/vendor_abi.h"

/* Slots for distinct names between two resets. Looking a name up takes a slot too, so functions
   that were merely called count, and so does every numbered key made by fillN. */
#define MAX_NAMES 32
#define LOG_SIZE 65536

/* One plain, non-recursive lock guards the log, the scripts and the registered handlers. A
   function that takes it must not be called with it held. */
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static char logText[LOG_SIZE];
static size_t logLen;

/* What the test has scripted for one name. The result and the bytes are set independently, so a
   name may have either, both or neither; without a script the calling function falls back to its
   own default. */
struct Script {
  /* An empty name marks a free slot, which is why zeroing the table frees them all. A name of 40
     characters or more would be stored cut short and not be found again. */
  char name[40];
  int32_t result;
  /* Tells a scripted result of 0 from no script at all. */
  int hasResult;
  char bytes[256];
  int32_t len;
  int hasBytes;
};
static struct Script scripts[MAX_NAMES];

/* Finds the slot of a name or claims the first free one, so it never returns null. Call it with mu
   held: it may write to the table, and the slot is shared with the test's thread. Once all slots
   are taken, every further name gets the last one. */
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

/* Adds one line and its newline, or drops the line whole when it does not fit; a log never holds
   half a call. The text has no closing zero, logLen alone marks its end. */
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
  /* A zero byte does not end the text, so the caller's buffer must really have kScaleLibArg bytes.
     Each byte adds at most two characters, and the test against cap keeps room for those and the
     closing zero. "COM1" padded with zeros shows as COM1 followed by one \0 for each padding byte,
     which lets a test check the padding as well as the text. */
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

/* Copies the scripted bytes, at most cap of them, and leaves the rest of the buffer as the caller
   had it. Without scripted bytes the buffer is not touched. With 20 bytes scripted and a cap of
   16, the first 16 arrive. */
static void fill(const char* name, uint8_t* buf, size_t cap) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  if (s->hasBytes) memcpy(buf, s->bytes, (size_t)s->len < cap ? (size_t)s->len : cap);
  pthread_mutex_unlock(&mu);
}

/* The one record that textOf hands out. It belongs to the library, the caller must not free it,
   and the next text returned overwrites it. */
static ScaleLibText returned;
static const ScaleLibText* textOf(const char* name) {
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  const ScaleLibText* r = NULL;
  /* Null stands for "no text" when nothing is scripted. Otherwise Data points straight into the
     script's bytes without a copy, so a later FakeSetBytes for the same name changes what an
     earlier record shows. */
  if (s->hasBytes) {
    returned.Data = s->bytes;
    returned.Len = s->len;
    r = &returned;
  }
  pthread_mutex_unlock(&mu);
  return r;
}

/* The file name this copy was loaded from: a few functions take other arguments in some
 * vendors' libraries. */
static int isLibrary(const char* prefix) {
  Dl_info info;
  /* logLine is static, so its address lies in this very copy even when several copies are loaded
     in one process; an exported function's address could resolve to another copy. */
  if (!dladdr((void*)&logLine, &info) || !info.dli_fname) return 0;
  const char* base = strrchr(info.dli_fname, '/');
  base = base ? base + 1 : info.dli_fname;
  return strncmp(base, prefix, strlen(prefix)) == 0;
}

/* The common shape of a function without arguments worth logging: it logs "name()" and returns the
   scripted result, or 0. */
static int32_t simple(const char* name) {
  char line[64];
  snprintf(line, sizeof line, "%s()", name);
  logLine(line);
  return resultOf(name, 0);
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

/* The length is passed because the bytes may hold zeros. Anything beyond 256 bytes is cut off, and
   a scripted result of the same name is kept. */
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
  /* Copies no more than cap bytes and adds no closing zero. The full length is returned, so a
     result larger than cap tells the caller that the log was cut. */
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
  /* The kind is printed by its own length, not up to a zero byte; a null kind shows as empty, as
     in "read_port(3,)". */
  snprintf(line, sizeof line, "read_port(%d,%.*s)", port, kind ? (int)kind->Len : 0,
           kind ? kind->Data : "");
  logLine(line);
  return textOf("read_port");
}

const ScaleLibText* GetCurrentWeight(void) {
  logLine("GetCurrentWeight()");
  return textOf("GetCurrentWeight");
}

/* Call, bytes and result are three separately locked steps. The cap passed to fill is the buffer
   size the caller must provide, here 50 bytes and 32 in the stdcall variant. */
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

/* The compiler takes an asm label on a declaration but not on a definition, so each function with
   a "__" export name is declared first and defined after. The log and the scripts use the exported
   name. */
intptr_t GetWeightEx(uint8_t* buffer) __asm__("__GetWeightEx");
intptr_t GetWeightEx(uint8_t* buffer) {
  logLine("__GetWeightEx()");
  /* In this library the result is itself the pointer to a text record, or 0 without scripted
     bytes. The buffer must not be used here, since the caller passes none and the parameter holds
     whatever was left in its place. */
  if (isLibrary("HD1800A")) return (intptr_t)textOf("__GetWeightEx");  /* no argument */
  fill("__GetWeightEx", buffer, isLibrary("SD_W") ? 256 : 16);
  return resultOf("__GetWeightEx", 0);
}

const ScaleLibText* GetWeight(void) __asm__("__GetWeight");
const ScaleLibText* GetWeight(void) {
  logLine("__GetWeight()");
  return textOf("__GetWeight");
}
#endif

int32_t Initilize(void) {
  logLine("Initilize()");
  return resultOf("Initilize", 0);
}

int32_t send_tare(uint8_t* buffer) {
  char line[64];
  int zero = 1;
  /* The log only says whether the first ten bytes were all zero, so a test can check that the till
     cleared the buffer; other contents are not shown. */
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
  if (isLibrary("HD1800A") || isLibrary("SD_W")) {
    /* The number arrives in the pointer's place and must not be followed: a baud of 9600 would be
       read as the address 9600. It is logged as ",9600)". */
    snprintf(b, sizeof b, "%d", (int)(intptr_t)baud16); /* a number in these libraries */
  } else {
    arg16(b, sizeof b, baud16);
  }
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

int32_t OpenCashDrawerEx(void) { return simple("OpenCashDrawerEx"); }
int32_t OpenCashDrawerEx_stdcall(void) { return simple("OpenCashDrawerEx_stdcall"); }
int32_t OpenPrinter(void) { return simple("OpenPrinter"); }
int32_t BeginPrint(void) { return simple("BeginPrint"); }
int32_t ClosePrinterEx(void) { return simple("ClosePrinterEx"); }

int32_t PrintText(const char* text16, int32_t size) {
  char a[64], line[128];
  arg16(a, sizeof a, text16);
  snprintf(line, sizeof line, "PrintText(%s,%d)", a, size);
  logLine(line);
  return resultOf("PrintText", 0);
}

int32_t send_tare_stdcall(uint8_t* buffer) {
  int zero = 1;
  for (int i = 0; i < 10; ++i) zero = zero && buffer[i] == 0;
  logLine(zero ? "send_tare_stdcall(zero10)" : "send_tare_stdcall(bytes)");
  return resultOf("send_tare_stdcall", 0);
}

int32_t OpenADCom_stdcall(int32_t port, int32_t baud) {
  char line[64];
  snprintf(line, sizeof line, "OpenADCom_stdcall(%d,%d)", port, baud);
  logLine(line);
  return resultOf("OpenADCom_stdcall", 0);
}

int32_t uCleart(void) __asm__("__uCleart");
int32_t uCleart(void) { return simple("__uCleart"); }
int32_t udeTare(void) __asm__("__udeTare");
int32_t udeTare(void) { return simple("__udeTare"); }

int32_t ZeroCmd(const char* code16) __asm__("__Zero");
int32_t ZeroCmd(const char* code16) {
  char a[64], line[96];
  arg16(a, sizeof a, code16);
  snprintf(line, sizeof line, "__Zero(%s)", a);
  logLine(line);
  return resultOf("__Zero", 0);
}
int32_t TareCmd(const char* code16) __asm__("__Tare");
int32_t TareCmd(const char* code16) {
  char a[64], line[96];
  arg16(a, sizeof a, code16);
  snprintf(line, sizeof line, "__Tare(%s)", a);
  logLine(line);
  return resultOf("__Tare", 0);
}

/* ---- the callback and value-buffer libraries ---- */

static DisplaySensorInfo_fn sensorHandler;
static WeightManage_fn textHandler;

/* Serves functions with several output buffers: each buffer has its own key, the name plus "#" and
   its index. To script GetData, a test sets the bytes of "GetData#0" for net and "GetData#1" for
   tare, while the result stays under plain "GetData". */
static void fillN(const char* name, int i, uint8_t* buf) {
  char key[48];
  snprintf(key, sizeof key, "%s#%d", name, i);
  fill(key, buf, 32);
}

int32_t SetCallBackFunc(const char* kind16, DisplaySensorInfo_fn handler) __asm__("__SetCallBackFunc");
int32_t SetCallBackFunc(const char* kind16, DisplaySensorInfo_fn handler) {
  char a[64], line[96];
  arg16(a, sizeof a, kind16);
  snprintf(line, sizeof line, "__SetCallBackFunc(%s)", a);
  logLine(line);
  pthread_mutex_lock(&mu);
  sensorHandler = handler;
  pthread_mutex_unlock(&mu);
  /* Registering always succeeds; a result scripted for this name is not looked at. The same holds
     for the other functions here that return a plain 0. */
  return 0;
}

int32_t AclasDevice_OpenDrawer(int32_t n) {
  char line[64];
  snprintf(line, sizeof line, "AclasDevice_OpenDrawer(%d)", n);
  logLine(line);
  return 0;
}

int32_t OPO_SetModuleCallBack(WeightManage_fn handler) {
  logLine("OPO_SetModuleCallBack()");
  pthread_mutex_lock(&mu);
  textHandler = handler;
  pthread_mutex_unlock(&mu);
  return 0;
}

int32_t OPO_Open(const char* port16) {
  char a[64], line[96];
  arg16(a, sizeof a, port16);
  snprintf(line, sizeof line, "OPO_Open(%s)", a);
  logLine(line);
  return 0;
}

int32_t OPO_SetAutoMode(int32_t mode) {
  char line[64];
  snprintf(line, sizeof line, "OPO_SetAutoMode(%d)", mode);
  logLine(line);
  return 0;
}

int32_t OPO_Zero(void) { return simple("OPO_Zero"); }
int32_t OPO_Tare(void) { return simple("OPO_Tare"); }
int32_t OPO_GetResult(uint8_t* buf) {
  logLine("OPO_GetResult()");
  fill("OPO_GetResult", buf, 32);
  return resultOf("OPO_GetResult", 1);
}

int32_t OpenScale(uint8_t* buf) {
  (void)buf;
  return simple("OpenScale");
}
int32_t SetZero(void) { return simple("SetZero"); }
int32_t SetTare(void) { return simple("SetTare"); }
int32_t GetData(uint8_t* net, uint8_t* tare) {
  logLine("GetData()");
  fillN("GetData", 0, net);
  fillN("GetData", 1, tare);
  return resultOf("GetData", 0);
}

int32_t openport(void) { return simple("openport"); }
int32_t setzero(void) { return simple("setzero"); }
int32_t settare(void) { return simple("settare"); }
int32_t read_standard_C(uint8_t* net, uint8_t* tare) {
  logLine("read_standard_C()");
  fillN("read_standard_C", 0, net);
  fillN("read_standard_C", 1, tare);
  return resultOf("read_standard_C", 0);
}

int32_t pcbox_OpenComm(int32_t port, int32_t baud) {
  char line[64];
  snprintf(line, sizeof line, "pcbox_OpenComm(%d,%d)", port, baud);
  logLine(line);
  return 0;
}
int32_t pcbox_zero(void) { return simple("pcbox_zero"); }
int32_t pcbox_tare(void) { return simple("pcbox_tare"); }
int32_t pcbox_GetWeight(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e) {
  logLine("pcbox_GetWeight()");
  uint8_t* all[5] = {a, b, c, d, e};
  for (int i = 0; i < 5; ++i) fillN("pcbox_GetWeight", i, all[i]);
  return resultOf("pcbox_GetWeight", 1);
}

/* One cell for each of the three functions below, so that the pointer one of them returned is not
   overwritten by a call to another. */
static int32_t values[3];
/* Here the scripted result is the value pointed to, not the return code, and null is returned
   until the test sets one. The log line is the bare name, without "()". */
static const int32_t* valueOf(const char* name, int i) {
  logLine(name);
  pthread_mutex_lock(&mu);
  struct Script* s = scriptOf(name);
  const int32_t* r = NULL;
  if (s->hasResult) {
    values[i] = s->result;
    r = &values[i];
  }
  pthread_mutex_unlock(&mu);
  return r;
}
const int32_t* etsa_get_flag_and_weight(void) { return valueOf("etsa_get_flag_and_weight", 0); }
const int32_t* etsa_get_tare(void) { return valueOf("etsa_get_tare", 1); }
const int32_t* etsa_get_flags(void) { return valueOf("etsa_get_flags", 2); }
int32_t etsa_zero(void) { return simple("etsa_zero"); }
int32_t etsa_tare(void) { return simple("etsa_tare"); }
int32_t etsa_init_normal(const char* port16) {
  char a[64], line[96];
  arg16(a, sizeof a, port16);
  snprintf(line, sizeof line, "etsa_init_normal(%s)", a);
  logLine(line);
  return 0;
}

/* The test fires the registered handler: once, or `count` times from a thread of the library's
 * own, alternating two readings (net 1 tare 0.1, net 2 tare 0.2; lines ending ,1.000,0.100 and
 * ,2.000,0.200). */
void FakeFireSensor(float net, float tare, int32_t tareMode, int32_t status) {
  DisplaySensorInfo_fn h;
  /* The handler is copied under the lock but called after it is released. Handlers may call back
     into the library, and those functions take mu themselves, so calling with it held would block
     for good. With no handler registered nothing happens. */
  pthread_mutex_lock(&mu);
  h = sensorHandler;
  pthread_mutex_unlock(&mu);
  if (h) h(net, tare, 0, tareMode, 0, 0, 0, 0, 0, 0, status);
}

void FakeFireText(const char* text) {
  WeightManage_fn h;
  pthread_mutex_lock(&mu);
  h = textHandler;
  pthread_mutex_unlock(&mu);
  if (h) h(text, (int32_t)strlen(text));
}

static pthread_t firing;
static int fireCount;
static void* fireLoop(void* arg) {
  (void)arg;
  /* Each round fires both handlers, and even rounds give the first reading: a count of 3 yields
     net 1, 2, 1. */
  for (int i = 0; i < fireCount; ++i) {
    if (i % 2) {
      FakeFireSensor(2.0f, 0.2f, 1, 1);
      FakeFireText("P,S,,x,2.000,0.200,0");
    } else {
      FakeFireSensor(1.0f, 0.1f, 1, 1);
      FakeFireText("P,S,,x,1.000,0.100,0");
    }
  }
  return NULL;
}
void FakeStartFiring(int32_t count) {
  /* Set before the thread starts, so the loop sees the right count. There is one thread id, so
     each start needs its FakeWaitFiring before the next start. */
  fireCount = count;
  pthread_create(&firing, NULL, fireLoop, NULL);
}
void FakeWaitFiring(void) { pthread_join(firing, NULL); }
