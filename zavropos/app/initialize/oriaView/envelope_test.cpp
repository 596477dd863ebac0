// The display envelope sealed with a folder's key and opened again, the display's AES opening
// with its padding rules, and the key file kept private.
#include "zavropos/app/initialize/oriaView/envelope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"

namespace zavropos::oriaView {
namespace {

class EnvelopeTest : public gfunc::ServicesTest {
 protected:
  std::string Dir() const { return dir_.string() + "/"; }
  int Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
};

TEST_F(EnvelopeTest, ASealedPayloadOpensBackWithThreeFreshRandomPiecesEachTime) {
  auto priv = EnsureDisplayKey(Dir());
  ASSERT_TRUE(priv.ok()) << priv.status().message();
  auto pub = PublicKeyOf(*priv);
  ASSERT_TRUE(pub.ok());
  const std::string payload = R"({"TotalAmt":"12.50","名":"苹果"})";
  std::set<std::string> pieces;
  for (int i = 0; i < 3; ++i) {
    Data sealed = Encrypt(payload, *pub);
    EXPECT_EQ(Decrypt(model::ToJsonText(sealed), *priv), payload);
    auto record = RsaDecrypt(*priv, sealed.RsaStr);
    ASSERT_TRUE(record.ok());
    KeyRecord keys;
    ASSERT_TRUE(model::FromJsonText(*record, keys).ok());
    EXPECT_EQ(record->rfind(R"({"k":")", 0), 0u) << "k, v, r in that order, no blanks";
    for (const std::string& piece : {keys.k, keys.v, keys.r}) {
      EXPECT_EQ(piece.size(), 16u);
      EXPECT_EQ(
          piece.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
          std::string::npos);
      pieces.insert(piece);
    }
  }
  EXPECT_EQ(pieces.size(), 9u) << "no piece repeats within or across envelopes";
}

// However the sender writes the envelope's JSON (order, blanks, escaped slashes, the names' case,
// a field more), it opens to the same payload; a field given twice or not closed is refused.
TEST_F(EnvelopeTest, EveryWayOfWritingTheEnvelopeOpensTheSamePayload) {
  auto priv = EnsureDisplayKey(Dir());
  ASSERT_TRUE(priv.ok());
  const std::string payload = R"({"TotalAmt":"12.50"})";
  Data sealed = Encrypt(payload, *PublicKeyOf(*priv));
  auto escaped = [](std::string b64) {
    std::string out;
    for (char c : b64) out += c == '/' ? std::string("\\/") : std::string(1, c);
    return out;
  };
  const std::string& a = sealed.AesStr;
  const std::string& r = sealed.RsaStr;
  struct Case {
    std::string name, text;
    bool opens;
  } cases[] = {
      {"as the till writes it", model::ToJsonText(sealed), true},
      {"other order, blanks", " {\n \"RsaStr\" : \"" + r + "\",\t\"AesStr\":\"" + a + "\" }\r\n",
       true},
      {"escaped slashes", R"({"AesStr":")" + escaped(a) + R"(","RsaStr":")" + escaped(r) + R"("})",
       true},
      {"names in another case", R"({"aesstr":")" + a + R"(","RSASTR":")" + r + R"("})", true},
      {"a field more", R"({"AesStr":")" + a + R"(","x":1,"RsaStr":")" + r + R"("})", true},
      {"not closed", R"({"AesStr":")" + a + R"(","RsaStr":")" + r + R"(")", false},
      {"text after it", model::ToJsonText(sealed) + "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decrypt(c.text, *priv), c.opens ? payload : "") << c.name;
  }
}

// The key last read is kept for the next message: a message opened with another key reads that
// key, and each key opens only what was sealed for it, however the two alternate.
TEST_F(EnvelopeTest, TwoKeysUsedInTurnEachOpenOnlyTheirOwnEnvelopes) {
  auto first = EnsureDisplayKey(Dir());
  std::filesystem::create_directories(dir_ / "second");
  auto second = EnsureDisplayKey(dir_.string() + "/second/");
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string forFirst = model::ToJsonText(Encrypt("[1]", *PublicKeyOf(*first)));
  const std::string forSecond = model::ToJsonText(Encrypt("[2]", *PublicKeyOf(*second)));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Decrypt(forFirst, *first), "[1]");
    EXPECT_EQ(Decrypt(forSecond, *first), "");
    EXPECT_EQ(Decrypt(forSecond, *second), "[2]");
    EXPECT_EQ(Decrypt(forFirst, *second), "");
  }
  EXPECT_FALSE(RsaDecrypt("not a key", Encrypt("[1]", *PublicKeyOf(*first)).RsaStr).ok());
}

TEST_F(EnvelopeTest, EnvelopesThatCannotBeOpenedGiveNothingAndSayWhy) {
  auto priv = EnsureDisplayKey(Dir());
  ASSERT_TRUE(priv.ok());
  auto pub = PublicKeyOf(*priv);
  std::filesystem::create_directories(dir_ / "other");
  auto otherPriv = EnsureDisplayKey(dir_.string() + "/other/");
  auto otherPub = PublicKeyOf(*otherPriv);
  auto sealWithRecord = [&](const std::string& record) {
    Data d;
    d.RsaStr = *crypto::RsaEncrypt(*pub, record);
    d.AesStr = *crypto::AesEncrypt("{}", "0123456789abcdef", "0123456789abcdef");
    return model::ToJsonText(d);
  };
  struct Case {
    std::string name, text, log;
  } cases[] = {
      {"not JSON", "{not json", "解密数据错误1,"},
      {"sealed for another display", model::ToJsonText(Encrypt("{}", *otherPub)), "Rsa解密错误,"},
      {"key record not JSON", sealWithRecord("k=1"), "解密数据错误2,"},
      {"key record with a number", sealWithRecord(R"({"k":1,"v":"0123456789abcdef"})"),
       "解密数据错误2,"},
      {"key record without k", sealWithRecord(R"({"v":"0123456789abcdef"})"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decrypt(c.text, *priv), "") << c.name;
    if (!c.log.empty()) {
      EXPECT_NE(Log("Error").find(c.log), std::string::npos) << c.name;
    }
  }
  // A short IV in the key record is filled with blanks, as the sealing side does.
  EXPECT_EQ(Decrypt(sealWithRecord(R"({"k":"0123456789abcdef","v":"0123456789abcdef"})"), *priv),
            "{}");
  Data shortIv;
  shortIv.RsaStr = *crypto::RsaEncrypt(*pub, R"({"k":"0123456789abcdef","v":"abc"})");
  shortIv.AesStr = *crypto::AesEncrypt("[1]", "0123456789abcdef", "abc");
  EXPECT_EQ(Decrypt(model::ToJsonText(shortIv), *priv), "[1]");
}

// One or two blocks of AES-CBC that open to exactly `plain` (whose length is a multiple of 16):
// the leading blocks of the padded encryption.
std::string rawBlocks(const std::string& plain, const std::string& key, const std::string& iv) {
  auto sealed = crypto::AesEncrypt(plain, key, iv);
  auto bytes = crypto::Base64Decode(*sealed);
  return crypto::Base64Encode(bytes->substr(0, plain.size()));
}

TEST_F(EnvelopeTest, TheDisplaysAesOpeningAcceptsOnlyWholeEqualPadding) {
  const std::string key = "0123456789abcdef", iv = "fedcba9876543210";
  const std::string a16(16, 'a');
  struct Case {
    std::string name, data;
    std::string key, iv, want;
  } cases[] = {
      {"one pad byte", rawBlocks(std::string(15, 'x') + "\x01", key, iv), key, iv,
       std::string(15, 'x')},
      {"a whole pad block", rawBlocks(a16 + std::string(16, '\x10'), key, iv), key, iv, a16},
      {"pad 0", rawBlocks(std::string(15, 'x') + '\0', key, iv), key, iv, ""},
      {"pad 17", rawBlocks(a16 + std::string(16, '\x11'), key, iv), key, iv, ""},
      {"unequal pad bytes", rawBlocks(std::string(13, 'x') + "\x02\x03\x03", key, iv), key, iv, ""},
      {"equal pad bytes", rawBlocks(std::string(13, 'x') + "\x03\x03\x03", key, iv), key, iv,
       std::string(13, 'x')},
      {"short IV filled with blanks", *crypto::AesEncrypt("hi", key, "abc"), key, "abc", "hi"},
      {"short IV given filled", *crypto::AesEncrypt("hi", key, "abc"), key, "abc             ",
       "hi"},
      {"IV longer than 16", *crypto::AesEncrypt("hi", key, iv), key, iv + "x", ""},
      {"key of 15 bytes", *crypto::AesEncrypt("hi", key, iv), key.substr(1), iv, ""},
      {"AES-256 key", *crypto::AesEncrypt("hi", key + key, iv), key + key, iv, "hi"},
      {"not base64", "!!!!", key, iv, ""},
      {"not whole blocks", crypto::Base64Encode("0123456789"), key, iv, ""},
      {"empty", "", key, iv, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AesDecrypt(c.data, c.key, c.iv), c.want) << c.name;
}

TEST_F(EnvelopeTest, TheKeyFileIsPrivateKeptAcrossRunsAndReplacedWhenUnfit) {
  auto first = EnsureDisplayKey(Dir());
  ASSERT_TRUE(first.ok());
  const std::string path = KeyFilePath(Dir());
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_EQ(Mode(Dir() + "keys"), 0700);
  EXPECT_EQ(first->rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << "PKCS#8";
  EXPECT_EQ(*EnsureDisplayKey(Dir()), *first) << "the next start keeps the key";
  EXPECT_EQ(*ReadDisplayKey(Dir()), *first);

  ::chmod(path.c_str(), 0644);
  EXPECT_FALSE(ReadDisplayKey(Dir()).ok()) << "the display refuses a readable key";
  auto replaced = EnsureDisplayKey(Dir());
  ASSERT_TRUE(replaced.ok());
  EXPECT_NE(*replaced, *first);
  EXPECT_EQ(Mode(path), 0600);
  EXPECT_NE(Log("Error").find("副屏密钥文件不可用"), std::string::npos);

  std::ofstream(path, std::ios::trunc) << "not a key";
  auto again = EnsureDisplayKey(Dir());
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(PublicKeyOf(*again).ok());
  for (const auto& e : std::filesystem::directory_iterator(Dir() + "keys"))
    EXPECT_EQ(e.path().filename(), "display.pem") << "no temporary file is left";
}

}  // namespace
}  // namespace zavropos::oriaView
