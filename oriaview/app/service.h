// The display's service "Sub": the six methods the till calls, and the opening of the sealed
// payloads with the folder's display key, read at start and again whenever the file changes.
#pragma once

#include <mutex>
#include <string>

namespace zavropos::oriaview {

class SubService {
 public:
  // `workDir` ends in "/"; `posJsonPath` is what ReadConfig re-reads.
  SubService(std::string workDir, std::string posJsonPath);

  // Runs one method: "" on success, else the failure text for the caller (a payload that cannot
  // be opened or read, an unknown method). Never throws for bad input.
  std::string Handle(const std::string& method, const std::string& arg);
  // The folder's link secret, read at start and again whenever its file changes; "" while it
  // cannot be read (then every call is refused).
  std::string Secret();

 private:
  std::string privateKey();

  std::string workDir_;
  std::string posJsonPath_;
  std::mutex keyMutex_;
  std::string key_;
  std::string keyStamp_;  // inode, size and change time of the file the key was read from
  std::string secret_;
  std::string secretStamp_;
};

}  // namespace zavropos::oriaview
