// FakeWxQrService: the maker's WeChat QR-login service as the back-office till meets it.
// "WxApi/GetWxQr" and "WxApi/GetWxUser" take the record sealed with AES-128-ECB under the
// service's 16-byte key (base64) and answer {"success", "msg"} sealed the same way, `msg` holding
// the JSON of the picture ({"img", "loop", "ext_req"}) or of the scanning identity ({"openId"}).
// A test says which WeChat identity scans the newest code and after how many polls, in the program
// too: "POST /WxApi/fake/scan" with {"openId", "polls"} does ScanAs (an empty body only asks), its
// answer lists the codes handed out ({"codes": [{"id", "polls"}]}).
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

class FakeWxQrService : public RecordingFake {
 public:
  explicit FakeWxQrService(std::string key = "wxqr-key-16bytes");
  ~FakeWxQrService() override;

  const std::string& Key() const { return key_; }
  // The newest code is scanned by `openId`, answered from its poll number `polls` on.
  void ScanAs(const std::string& openId, int polls = 1);

  // The records the service opened, in order (GetWxQr and GetWxUser alike), and the ids of the
  // codes handed out.
  std::vector<std::string> OpenedRecords() const;
  std::vector<std::string> CodeIds() const;
  // The picture of the code `id`.
  static std::string PictureOf(const std::string& id);

 private:
  Reply qr(const Received& r);
  Reply user(const Received& r);
  Reply sealed(bool success, const std::string& msg) const;
  Reply control(const Received& r);

  struct Code {
    std::string id;
    int polls = 0;
    std::string openId;
    int answerAt = 0;
  };
  std::string key_;
  std::vector<Code> codes_;
  std::vector<std::string> opened_;
};

}  // namespace zavropos::fakes
