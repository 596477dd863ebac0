// FakeScanLogin: the platform's scan-login service as the till meets it, served on the platform
// fake under "/scan/": "ScanCodeLogin/BuildMiniProgramCode" hands out a new code (its fingerprint,
// a picture, its minutes of validity) and "ScanCodeLogin/CheckLogin" answers whether the code has
// been scanned and confirmed, and by which operator. A test (or "POST /scan/fake/scan" with
// {"operator", "polls", "expiration"}: its answer lists the codes and their polls) says who scans
// the code the till shows and after how many polls the confirmation arrives; a confirmed code lets
// that operator, and only that one, log in by QR code at the platform's login.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"

namespace zavropos::fakes {

class FakeScanLogin {
 public:
  // The newest code is scanned by `operatorCode`; its poll number `polls` (1 = the first poll
  // after this call) answers the confirmation, and every later poll of that code too. A newer
  // code waits for the next call.
  void ScanAs(const std::string& operatorCode, int polls = 1);
  // The validity of the codes made from now on, in minutes (5 unless set; a fraction serves the
  // tests that wait for an expiry).
  void SetExpiration(double minutes);
  // Answers BuildMiniProgramCode with Code 1 and `message` (empty: codes again).
  void RefuseCodes(const std::string& message);

  // The fingerprints handed out so far, oldest first; the polls of one.
  std::vector<std::string> Codes() const;
  int Polls(const std::string& fingerPrint) const;
  // Whether `operatorCode` confirmed the code `fingerPrint`.
  bool Confirmed(const std::string& fingerPrint, const std::string& operatorCode) const;

  // The picture of the code `fingerPrint` (base64 of a small PNG, distinct per code).
  static std::string PictureOf(const std::string& fingerPrint);

 private:
  friend std::shared_ptr<FakeScanLogin> InstallScanLogin(FakeCloudPlatform& platform);
  Reply build(const Received& r);
  Reply check(const Received& r);
  Reply control(const Received& r);

  struct Code {
    std::string fingerPrint;
    int polls = 0;
    std::string scannedBy;  // set by ScanAs
    int confirmAt = 0;      // the poll that confirms
  };
  mutable std::mutex mutex_;
  std::vector<Code> codes_;
  double expiration_ = 5;
  std::string refusal_;
};

// Installs the service on `platform` (its scan paths and the check of its login by QR code).
// The service lives as long as the platform serves it.
std::shared_ptr<FakeScanLogin> InstallScanLogin(FakeCloudPlatform& platform);
// The service installed on `platform`, or nullptr.
std::shared_ptr<FakeScanLogin> ScanLoginOf(const FakeCloudPlatform& platform);

}  // namespace zavropos::fakes
