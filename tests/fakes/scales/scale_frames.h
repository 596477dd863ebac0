// One frame per serial pricing-scale model that its adapter reads as a weight, as the scales
// send them (with the default settings: scale_acs and the pos_is_* flags off), and the frame of
// the ACS15 scale for any weight, which the run command's scale sends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zavropos::fakes {

struct ScaleFrame {
  std::string_view code;
  std::string frame;
  float weight;
};

inline const ScaleFrame kScaleFrames[] = {
    {"ACS15", "\x02W01.234kg\r\n0000", 1.234f},
    {"ACS15Ab", "W\r\n01234\r\n", 1.234f},
    {"ACS30AB", "W\r\n01234xy", 1.234f},
    {"ACSAa5a", "  +1.234KG\r\n", 1.234f},
    {"ACSAb5a", "W\r\n01234\r\n", 1.234f},
    {"ACSSY",
     "\x02"
     "02\x1b"
     "1\x1b"
     "01234\x1b"
     "000000 \x1b"
     "000000\x03",
     1.234f},
    {"ACS_318", "1.234X\r\n", 1.234f},
    {"CAS_PR_PLUS", "001234ABCDEFGHIJKLMN\n\r", 1.234f},
    {"CAS_PR_PLUS_30", "ST\n0001.234", 1.234f},
    {"CAS_T_76_80", "W\r\n01234\r\n", 1.234f},
    {"DIBALG100", "001.234\r", 1.234f},
    {"DS1X",
     "\x02"
     "AB001.234\r\n",
     1.234f},
    {"DS781DIGI", "@@\r1.234\r", 1.234f},
    {"DS788DIGI", "A  001.234\r\n", 1.234f},
    {"JSCAHW15D", "ST,GS,  1.234,kg\r\n", 1.234f},
    {"L10PC", "ST,GS,  1.234,kg\r\n", 1.234f},
    {"OS2CX", "\x02Www01.234\r\n000", 1.234f},
    {"OS2X", "ST001.2340000000", 1.234f},
    {"PBX", "ST,GS,01.234kg\r\n", 1.234f},
    {"PS1X", "W 1,234 kg", 1.234f},
    {"PS1XD", "W 1,234 kg", 1.234f},
    {"TCS200", "  +1.234KG\r\n", 12.34f},
    {"TCS_15", "=432.1000\r", 1.234f},
    {"TT_L10PC", "HEAD\r\nABCDE01.2P34XY\r\n", 1.234f},
    {"XK3190_A15", "=432.1000\r", 1.234f},
};

// The ACS15 frame of a weight in kilograms: the six characters from position 2 are the weight.
inline std::string Acs15Frame(float kg) {
  char field[16];
  std::snprintf(field, sizeof field, "%06.3f", kg < 0 ? 0.0 : kg > 99.999 ? 99.999 : kg);
  return std::string("\x02W") + field + "kg\r\n0000";
}

}  // namespace zavropos::fakes
