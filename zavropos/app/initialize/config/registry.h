// The settings registry over one JSON file (config.json, pos.json): keys without regard to case,
// "section.key" for a member of a section, every value readable as text. A write sets the value
// in memory and rewrites the whole file with lower-case keys, under the registry's own mutex, to
// a temporary file in the same folder that is then renamed over the old one, so a crash or two
// writers never leave a torn file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::config {

class Registry {
 public:
  // Reads and parses the file at `path`; a failure to read or parse is returned.
  static Result<std::shared_ptr<Registry>> Open(const std::string& path);

  const std::string& Path() const { return path_; }

  // The value of "key" or "section.key" as text: a string as it is, a number as its decimal
  // text, true/false, "" when absent or null. Thread-safe.
  std::string GetString(std::string_view key) const;

  // Whether the key is present.
  bool Has(std::string_view key) const;

  // The value of the key as the file holds it (its JSON type kept); nullopt when absent.
  std::optional<nlohmann::ordered_json> Get(std::string_view key) const;

  // Every member of a section as text (keys lower-case); empty when there is no such section.
  std::map<std::string, std::string> GetSection(std::string_view section) const;

  // Sets the value in memory only. A key with an empty part ("a..b", "a.", "") or a control
  // character (NUL among them) names no place in the file: it is refused and nothing is set.
  Status Set(std::string_view key, nlohmann::ordered_json value);

  // Sets every value in memory, then rewrites the file once; all under the mutex, so the file
  // written always holds every value set before it. When one key is refused (as by Set), nothing
  // is set and the file is not written. The failure of the write is returned; the values stay
  // set in memory.
  Status SetAndWrite(const std::map<std::string, nlohmann::ordered_json>& values);

  // Rewrites the file from memory.
  Status Write();

 private:
  explicit Registry(std::string path) : path_(std::move(path)) {}
  void setLocked(std::string_view key, nlohmann::ordered_json value);
  Status writeLocked();

  std::string path_;
  mutable std::mutex mutex_;
  nlohmann::ordered_json root_ = nlohmann::ordered_json::object();
};

// The key as a message shows it: control characters (NUL among them) written as "\xNN".
std::string PrintableKey(std::string_view key);

// Writes `data` to `path` through a temporary file in the same folder and a rename, with mode
// 0666 less the umask. The old file stays whole when anything fails.
Status WriteFileAtomic(const std::string& path, std::string_view data);

}  // namespace zavropos::config
