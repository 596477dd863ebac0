// The maker's service envelope against the fake service, which opens requests and seals replies
// with its own key pair on OpenSSL directly.
#include "zavropos/app/initialize/upgrade/envelope.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::upgrade {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const char* const kRecord = R"({"BranchNo":"0101","PosNo":"05","ProductVer":"2024031802"})";

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    service_ = {fake_->BaseUrl(), fake_->PublicKeyPem(), fake_->Iv()};
  }
  std::unique_ptr<fakes::MakerServiceFake> fake_;
  MakerService service_;
};

TEST_F(EnvelopeTest, ASealedRequestOpensAtTheServiceToTheRecordWithItsHeaders) {
  auto sealed = SealServiceRequest(service_, kRecord);
  ASSERT_TRUE(sealed.ok()) << sealed.status().message();
  EXPECT_EQ(sealed->Body.find_first_of(" \r\n"), std::string::npos) << "one line, no blanks";
  auto posted = PostServiceRequest(service_, "api/Version", sealed->Body, 5);
  ASSERT_TRUE(posted.ok()) << posted.status().message();

  auto requests = fake_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.path, "/api/Version");
  EXPECT_EQ(r.error, "");
  EXPECT_THAT(r.envelopeKeys, ElementsAre("rsa_index", "rsa_data", "aes_data"));
  EXPECT_EQ(r.rsaIndex, kServiceKeyIndex);
  EXPECT_EQ(r.sessionKey, sealed->SessionKey);
  EXPECT_EQ(r.recordText, kRecord);
  EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(r.headers.at("Pragma"), "no-cache");
  EXPECT_FALSE(r.headers.at("User-Agent").empty());
}

TEST_F(EnvelopeTest, TwoSealsOfOneRecordShareNothingButTheIndex) {
  auto a = SealServiceRequest(service_, kRecord);
  auto b = SealServiceRequest(service_, kRecord);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->SessionKey, b->SessionKey);
  auto member = [](const std::string& body, const char* key) {
    return nlohmann::json::parse(body).at(key).get<std::string>();
  };
  EXPECT_NE(member(a->Body, "rsa_data"), member(b->Body, "rsa_data"));
  EXPECT_NE(member(a->Body, "aes_data"), member(b->Body, "aes_data"));
  EXPECT_EQ(a->SessionKey.size(), 16u);
  EXPECT_EQ(a->SessionKey.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(EnvelopeTest, AnUnreadableKeyOrIvSealsNothing) {
  MakerService badKey = service_;
  badKey.PublicKey = "";
  auto a = SealServiceRequest(badKey, kRecord);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.status().message(), "key error");
  MakerService badIv = service_;
  badIv.Iv = "seventeen letters";
  EXPECT_FALSE(SealServiceRequest(badIv, kRecord).ok());
}

TEST_F(EnvelopeTest, EachBrokenReplyFailsAtItsOwnStepInOrder) {
  const std::string key = "0123456789abcdef";
  const std::string inner = R"({"Code":"0","Msg":"","Data":"x"})";
  const std::string data = fake_->Encrypt(inner, key);
  const std::string twentyBytes = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";  // base64 of 20 zero bytes
  const std::string otherKey = fake_->Encrypt(inner, "fedcba9876543210");
  auto envelope = [](const std::string& d, const std::string& s) {
    return nlohmann::json{{"Data", d}, {"Sign", s}}.dump();
  };
  struct Case {
    const char* name;
    std::string body;
    ReplyFailure failure;
  };
  const Case cases[] = {
      {"empty body", "", ReplyFailure::EnvelopeUnreadable},
      {"not an object", "[1,2]", ReplyFailure::EnvelopeUnreadable},
      {"truncated", R"({"Data":"ab)", ReplyFailure::EnvelopeUnreadable},
      {"Data not a text", R"({"Data":5,"Sign":"x"})", ReplyFailure::EnvelopeUnreadable},
      {"both empty", "{}", ReplyFailure::SignatureMissing},
      {"no signature", envelope(data, ""), ReplyFailure::SignatureMissing},
      {"no data", envelope("", fake_->Sign("x")), ReplyFailure::DataMissing},
      {"signature not base64", envelope(data, "%%%"), ReplyFailure::SignatureInvalid},
      {"signature of the plain text", envelope(data, fake_->Sign(inner)),
       ReplyFailure::SignatureInvalid},
      {"twenty bytes of data", envelope(twentyBytes, fake_->Sign(twentyBytes)),
       ReplyFailure::DecryptionFailed},
      {"data not base64", envelope("@@@@", fake_->Sign("@@@@")), ReplyFailure::DecryptionFailed},
      {"good", envelope(data, fake_->Sign(data)), ReplyFailure::None},
      {"keys in another case", nlohmann::json{{"data", data}, {"SIGN", fake_->Sign(data)}}.dump(),
       ReplyFailure::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceReply r = OpenServiceReply(service_, c.body, key);
    EXPECT_EQ(r.Failure, c.failure);
    EXPECT_EQ(r.ok(), c.failure == ReplyFailure::None);
    EXPECT_EQ(r.Text, r.ok() ? inner : "");
    EXPECT_EQ(r.Err.ok(), r.ok());
  }
  // Sealed under another request's key: the padding fails, or rarely the text is no JSON.
  ServiceReply wrong = OpenServiceReply(service_, envelope(otherKey, fake_->Sign(otherKey)), key);
  if (wrong.ok()) {
    EXPECT_TRUE(nlohmann::json::parse(wrong.Text, nullptr, false).is_discarded());
  } else {
    EXPECT_EQ(wrong.Failure, ReplyFailure::DecryptionFailed);
  }
}

TEST_F(EnvelopeTest, AReplyComesBackUnderTheRequestsKeyAndAFailingServiceIsATransportFailure) {
  fake_->SetReply("api/Version", R"({"Code":"0","Msg":"ok","Data":"{}"})");
  auto sealed = SealServiceRequest(service_, kRecord);
  ASSERT_TRUE(sealed.ok());
  auto body = PostServiceRequest(service_, "api/Version", sealed->Body, 5);
  ASSERT_TRUE(body.ok());
  ServiceReply reply = OpenServiceReply(service_, *body, sealed->SessionKey);
  ASSERT_TRUE(reply.ok()) << reply.Err.message();
  EXPECT_EQ(reply.Text, R"({"Code":"0","Msg":"ok","Data":"{}"})");

  fake_->FailWith(fakes::Failure::ErrorStatus, 500);
  auto failed = PostServiceRequest(service_, "api/Version", sealed->Body, 5);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.status().message(), "网络连接异常,请检查网络：500 Internal Server Error");

  fake_->FailWith(fakes::Failure::Malformed);
  auto malformed = PostServiceRequest(service_, "api/Version", sealed->Body, 5);
  ASSERT_TRUE(malformed.ok()) << "status 200 is no transport failure";
  EXPECT_EQ(OpenServiceReply(service_, *malformed, sealed->SessionKey).Failure,
            ReplyFailure::EnvelopeUnreadable);

  size_t before = fake_->Requests().size();
  MakerService unset = service_;
  unset.Base = "";
  auto none = PostServiceRequest(unset, "api/Version", sealed->Body, 5);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.status().message(), "未设置厂商服务地址");
  EXPECT_EQ(fake_->Requests().size(), before);
}

TEST_F(EnvelopeTest, RequestsFromManyThreadsEachOpenTheirOwnReply) {
  fake_->SetReply("api/SendFunc", R"({"Code":"0"})");
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> opened(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string record = "{\"n\":" + std::to_string(i) + "}";
      auto sealed = SealServiceRequest(service_, record);
      if (!sealed.ok()) return;
      auto body = PostServiceRequest(service_, "api/SendFunc", sealed->Body, 10);
      if (!body.ok()) return;
      opened[i] = OpenServiceReply(service_, *body, sealed->SessionKey).ok() ? 1 : 0;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_THAT(opened, ::testing::Each(1));
  std::vector<std::string> records;
  for (const auto& r : fake_->Requests()) records.push_back(r.recordText);
  EXPECT_EQ(records.size(), static_cast<size_t>(kThreads));
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_THAT(records, ::testing::Contains("{\"n\":" + std::to_string(i) + "}"));
  }
}

TEST(MakerServiceSettings, ConfigJsonOverridesTheBuildsDefaults) {
  fs::path dir = fs::path(::testing::TempDir()) / "zavro_envelope_settings";
  fs::remove_all(dir);
  fs::create_directories(dir);
  gvar::InitGlobals(dir.string());
  logger::SetLogDir((dir / "Log").string());
  std::ofstream(dir / "config.json")
      << R"({"MakerServiceBase":"http://127.0.0.1:9/maker","makerpublickey":"PEM","MakerServiceIV":""})";
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  MakerService s = GetMakerService();
  EXPECT_EQ(s.Base, "http://127.0.0.1:9/maker/");
  EXPECT_EQ(s.PublicKey, "PEM");
  EXPECT_EQ(s.Iv, "lkjvhmpsLKJVHMPS") << "an empty setting takes the default";
}

}  // namespace
}  // namespace zavropos::upgrade
