// AES-128-ECB sealing against the published example block, its round trip and its refusals.
#include "zavropos/app/common/utils/crypto/aes_ecb.h"

#include <gtest/gtest.h>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::crypto {
namespace {

// Reads two digits at a time, so "2b7e" gives the two bytes 0x2b and 0x7e. A single digit left at
// the end is ignored.
std::string bytes(const char* hex) {
  std::string out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
  return out;
}

TEST(AesEcb, TheFirstBlockIsThePublishedExampleAndAPaddingBlockFollows) {
  const std::string key = bytes("2b7e151628aed2a6abf7158809cf4f3c");
  auto sealed = AesEcbSeal(bytes("6bc1bee22e409f96e93d7e117393172a"), key);
  ASSERT_TRUE(sealed.ok()) << sealed.status().message();
  auto raw = Base64Decode(*sealed);
  ASSERT_TRUE(raw.ok());
  // The 16-byte text fills its block exactly, so PKCS#7 adds a second block of sixteen bytes of
  // value 16.
  ASSERT_EQ(raw->size(), 32u);
  // ECB encrypts each block by itself, so the padding block behind cannot change the first one and
  // the published value still applies.
  EXPECT_EQ(HexText(raw->substr(0, 16)), "3ad77bb40d7a3660a89ecaf32466ef97");
  auto opened = AesEcbOpen(*sealed, key);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, bytes("6bc1bee22e409f96e93d7e117393172a"));
}

TEST(AesEcb, TextsOfEveryLengthComeBackAndBadInputIsRefused) {
  const std::string key = "wxqr-key-16bytes";
  // The lengths are 0, 10, 16 and 21 bytes. They cover padding alone, a partly filled block, an
  // exactly filled block and multi-byte text running into a second block.
  for (std::string text : {std::string(), std::string("{\"id\":\"a\"}"), std::string(16, 'x'),
                           std::string("扫码登录的记录")}) {
    auto sealed = AesEcbSeal(text, key);
    ASSERT_TRUE(sealed.ok());
    auto opened = AesEcbOpen(*sealed, key);
    ASSERT_TRUE(opened.ok()) << text;
    EXPECT_EQ(*opened, text);
  }
  struct Row {
    const char* name;
    std::string sealed, key;
    bool mayOpen;  // a wrong key may by chance leave a valid padding, never the text
  } refused[] = {
      {"a short key", "", "short", false},
      {"not base64", "**", key, false},
      {"not whole blocks", Base64Encode("12345"), key, false},
      {"another key", *AesEcbSeal("secret text", "another-16-bytes"), key, true},
  };
  // Each of the first three rows fails at a different step: the key check, the base64 decoding and
  // the block check in Final.
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    auto opened = AesEcbOpen(row.sealed, row.key);
    if (!row.mayOpen) {
      EXPECT_FALSE(opened.ok());
    } else if (opened.ok()) {
      // With the wrong key the last decrypted byte is as good as random, so a 1 there passes as
      // valid padding about once in 256 keys. The test therefore asks only that the text differs.
      EXPECT_NE(*opened, "secret text");
    }
  }
  EXPECT_FALSE(AesEcbSeal("x", "short").ok());
}

}  // namespace
}  // namespace zavropos::crypto
