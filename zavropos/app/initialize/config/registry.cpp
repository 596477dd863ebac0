// The JSON settings registry.
#include "zavropos/app/initialize/config/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os/files.h"

namespace zavropos::config {
namespace {

using Json = nlohmann::ordered_json;

// Changes A to Z only, whatever the locale, so the bytes of a UTF-8 key such as a Chinese name
// pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits at each dot and lowers the parts: "Pos.QR_Code" gives "pos" and "qr_code". Empty parts
// are kept, and "" gives one empty part, so the result has at least one element and back() is
// valid on it.
std::vector<std::string> splitKey(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    parts.push_back(lower(key.substr(start, dot == std::string_view::npos ? key.npos : dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Copies a parsed document with every object key in lower case (a later duplicate wins).
Json lowerKeys(const Json& in) {
  if (in.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : in.items()) out[lower(k)] = lowerKeys(v);
    return out;
  }
  if (in.is_array()) {
    Json out = Json::array();
    for (const auto& v : in) out.push_back(lowerKeys(v));
    return out;
  }
  return in;
}

std::string asText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) {
    char buf[64];
    // to_chars gives the shortest text that reads back as the same double, with a point in any
    // locale: 0.5 becomes "0.5". It writes no NUL, hence the string built up to r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v.get<double>());
    return std::string(buf, r.ptr);
  }
  // An array or object comes back as its compact JSON text.
  return v.dump();
}

// A key names a place in the file when none of its dotted parts is empty and it holds no control
// character: "pos." or "pos.\0x" would make a member no reader can name.
Status checkKey(std::string_view key) {
  bool emptyPart = key.empty() || key.front() == '.' || key.back() == '.' ||
                   key.find("..") != std::string_view::npos;
  bool control = std::any_of(key.begin(), key.end(), [](char c) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, hence
    // below 0x20, and Chinese keys would be refused.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (!emptyPart && !control) return Status();
  return Status::Error("setting key \"" + PrintableKey(key) + "\" names no setting");
}

// Returns a pointer into the tree, valid only while the caller holds the registry's mutex, so
// callers copy the value out before unlocking. A path that runs through a plain value, such as
// "a.b" where a is text, finds nothing.
const Json* find(const Json& root, std::string_view key) {
  const Json* node = &root;
  for (const auto& part : splitKey(key)) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

// Removes the temporary files WriteFileAtomic leaves when the program ends in the middle of a
// write: "<path>.XXXXXX", six letters or digits.
void removeInterruptedWrites(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const std::string prefix = target.filename().string() + ".";
  std::error_code ec;
  // A bare file name has no parent path, and its temporaries then lie in the current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For config.json the prefix "config.json." has 12 characters, so just names of 18 go on to
    // the check of the last six.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool random = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      random = random && std::isalnum(static_cast<unsigned char>(name[i]));
    }
    std::error_code fileEc;
    // symlink_status looks at the entry itself, so a link with a matching name is left alone.
    // Failures here are ignored, since a leftover does not hinder the reading.
    if (random && fs::is_regular_file(it->symlink_status(fileEc))) fs::remove(it->path(), fileEc);
  }
}

}  // namespace

std::string PrintableKey(std::string_view key) {
  std::string shown;
  for (char c : key) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

Status WriteFileAtomic(const std::string& path, std::string_view data) {
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  // mkstemp replaces the X's in place, so it needs a writable buffer ending in NUL. It creates the
  // file for the owner alone, which is why the mode is set afterwards.
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Status::Error("open " + path + ": " + std::strerror(errno));
  ::fchmod(fd, 0666 & ~mode_t(os::FileCreationMask()));
  const char* p = data.data();
  size_t left = data.size();
  // write may take fewer bytes than asked, so the loop moves on by what was taken, and it repeats
  // a call that a signal interrupted.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error text is taken before close and unlink, which may change errno.
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(name.data());
      return Status::Error("write " + path + ": " + err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the new name
  // on an incomplete file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(name.data());
    return Status::Error("write " + path + ": " + err);
  }
  if (::rename(name.data(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(name.data());
    return Status::Error("rename " + path + ": " + err);
  }
  return Status();
}

Result<std::shared_ptr<Registry>> Registry::Open(const std::string& path) {
  // Runs before the read and removes every matching temporary, so a path must not be opened while
  // another registry is writing it.
  removeInterruptedWrites(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error("open " + path + ": " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  Json doc = base::ParseJson<Json>(ss.str());
  if (doc.is_discarded()) return Status::Error("While parsing config: invalid JSON in " + path);
  if (!doc.is_object()) return Status::Error("While parsing config: " + path + " is not a JSON object");
  auto reg = std::shared_ptr<Registry>(new Registry(path));
  // No lock is needed yet, as no other thread can hold this registry before it is returned.
  reg->root_ = lowerKeys(doc);
  return reg;
}

std::string Registry::GetString(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* v = find(root_, key);
  return v ? asText(*v) : "";
}

bool Registry::Has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return find(root_, key) != nullptr;
}

std::optional<nlohmann::ordered_json> Registry::Get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Json* v = find(root_, key);
  if (!v) return std::nullopt;
  return *v;
}

std::map<std::string, std::string> Registry::GetSection(std::string_view section) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> out;
  const Json* v = find(root_, section);
  if (v && v->is_object())
    for (const auto& [k, val] : v->items()) out[k] = asText(val);
  return out;
}

Status Registry::Set(std::string_view key, nlohmann::ordered_json value) {
  if (Status st = checkKey(key); !st.ok()) return st;
  std::lock_guard lock(mutex_);
  setLocked(key, std::move(value));
  return Status();
}

// The caller holds mutex_ and has checked the key. Missing sections are made on the way, and a
// plain value in the way is replaced: setting "a.b" to "2" in {"a":"1"} gives {"a":{"b":"2"}}.
void Registry::setLocked(std::string_view key, nlohmann::ordered_json value) {
  auto parts = splitKey(key);
  Json* node = &root_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    Json& child = (*node)[parts[i]];
    if (!child.is_object()) child = Json::object();
    node = &child;
  }
  (*node)[parts.back()] = lowerKeys(value);
}

Status Registry::SetAndWrite(const std::map<std::string, nlohmann::ordered_json>& values) {
  // All keys are checked before the first is set, so a refusal leaves memory and file as they
  // were.
  for (const auto& [k, v] : values) {
    if (Status st = checkKey(k); !st.ok()) return st;
  }
  std::lock_guard lock(mutex_);
  for (const auto& [k, v] : values) setLocked(k, v);
  return writeLocked();
}

Status Registry::Write() {
  std::lock_guard lock(mutex_);
  return writeLocked();
}

// The caller holds mutex_ through the rename as well, so an older state cannot be renamed over a
// newer one.
Status Registry::writeLocked() { return WriteFileAtomic(path_, root_.dump(2) + "\n"); }

}  // namespace zavropos::config
