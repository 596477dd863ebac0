// The till's settings files as the run command's device fakes edit them before the till starts:
// read whole (a missing or unreadable file is an empty object) and written by rename, through a
// scratch file of the writing process's own (several fakes may write at once).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace zavropos::fakes {

inline nlohmann::ordered_json ReadTillJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) return nlohmann::ordered_json::object();
  auto j = nlohmann::ordered_json::parse(in, nullptr, false);
  return j.is_object() ? j : nlohmann::ordered_json::object();
}

inline bool WriteTillJson(const std::string& path, const nlohmann::ordered_json& j) {
  const std::string tmp = path + ".fake-tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << j.dump(2) << "\n";
    if (!out.flush()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

}  // namespace zavropos::fakes
