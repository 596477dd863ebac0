// The calling interface of the vendor scale libraries, shared by the adapters and the fake
// libraries of the tests: C functions whose every argument and result is a 32-bit integer or an
// address. A text passed or returned by address is a record of its first byte's address and its
// byte count, not terminated; a fixed text argument is a zero-filled area of 16 bytes that holds
// the text from its start, cut at 16 bytes (the library reads at most 16).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ScaleLibText {
  const char* Data;
  int32_t Len;
} ScaleLibText;

enum { kScaleLibArg = 16 };

// myport.dll
typedef const ScaleLibText* (*read_port_fn)(int32_t port, const ScaleLibText* kind);
// BizOposLib.dll
typedef int32_t (*Initilize_fn)(void);
typedef const ScaleLibText* (*GetCurrentWeight_fn)(void);
// pos_ad_dll_stdcall.dll (50-byte read buffer, 10-byte tare buffer), pos_ad_dll_zkyt.dll and
// pos_ad_dll_zkyt313.dll (32-byte read buffer); 240 is success
typedef int32_t (*read_standard_fn)(uint8_t* buffer);
typedef int32_t (*send_tare_fn)(uint8_t* buffer);
typedef int32_t (*send_zero_fn)(void);
// pos_ad_dll.dll (32-byte buffers); 240 is success
typedef int32_t (*read_standard_stdcall_fn)(uint8_t* buffer);
typedef int32_t (*send_zero_stdcall_fn)(void);
typedef int32_t (*set_tare_bykey_stdcall_fn)(uint8_t* buffer);
// SensorDll.dll
typedef int32_t (*Open_fn)(const char* port16, const char* baud16);
typedef int32_t (*ChangeProtocol_fn)(int32_t protocol);
typedef int32_t (*SetUnitValue_fn)(int32_t unit, const char* value16);
typedef int32_t (*GetWeightEx_fn)(uint8_t* buffer16);
typedef int32_t (*Close_fn)(void);

// The PC-scale libraries' further functions: drawer, label printer, opening, and the sensor
// libraries' commands and texts ("__GetWeight" and the argument-less "__GetWeightEx" return the
// address of a text record; "__GetWeightEx" of the SD_W libraries fills a 256-byte buffer).
typedef int32_t (*void_fn)(void);
typedef int32_t (*buffer_fn)(uint8_t* buffer);
typedef int32_t (*PrintText_fn)(const char* text16, int32_t size);
typedef int32_t (*OpenADCom_fn)(int32_t port, int32_t baud);
typedef int32_t (*OpenText_fn)(const char* port16, const char* baud16);
typedef int32_t (*OpenNumber_fn)(const char* port16, int32_t baud);
typedef int32_t (*Command_fn)(const char* code16);
typedef const ScaleLibText* (*SensorText_fn)(void);

// The callback libraries: the weight handlers the till registers, and what takes them. Every
// argument of a handler is one 32-bit word.
typedef void (*DisplaySensorInfo_fn)(float net, float tare, float third, int32_t tareMode,
                                     int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                                     int32_t v6, int32_t status);
typedef void (*WeightManage_fn)(const char* text, int32_t len);  // a NUL-terminated UTF-8 line
typedef int32_t (*SetCallBackFunc_fn)(const char* kind16, DisplaySensorInfo_fn handler);
typedef int32_t (*SetModuleCallBack_fn)(WeightManage_fn handler);
typedef int32_t (*int_fn)(int32_t value);
typedef int32_t (*int2_fn)(int32_t a, int32_t b);
typedef int32_t (*text_fn)(const char* text16);
typedef int32_t (*buffers2_fn)(uint8_t* a, uint8_t* b);
typedef int32_t (*buffers5_fn)(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e);
typedef const int32_t* (*value_fn)(void);

#ifdef __cplusplus
}
#endif
