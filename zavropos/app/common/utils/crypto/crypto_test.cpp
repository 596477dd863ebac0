// Cryptography against known vectors and against the openssl command line on the same inputs;
// the test's RSA key pair is made by the test.
#include "zavropos/app/common/utils/crypto/crypto.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace zavropos::crypto {
namespace {

// Every file of this process lives in a folder of its own: CTest runs each case as a process of
// its own, all in the same working folder.
std::string path(const std::string& name) {
  // The folder is created on the first call and the name is then reused. The process id in it
  // keeps cases that run side by side from overwriting each other's files.
  static const std::string dir = [] {
    std::string d = "crypto_" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir + "/" + name;
}

class CleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    // The file name "x" is a throwaway; its parent is the folder that path made. Removal runs
    // once, after the last test of the process.
    std::filesystem::remove_all(std::filesystem::path(path("x")).parent_path());
  }
};
// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the object and deletes it.
const auto* const cleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

// Returns the command's standard output byte for byte, so it can carry cipher bytes as well as
// text. Error output is dropped, and a nonzero exit code fails the test but does not stop it.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  EXPECT_EQ(rc, 0) << cmd;
  return out;
}

void writeFile(const std::string& path, std::string_view bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement. A command
  // started on the next line finds the whole file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string fromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Strips the end only, where the command line tools put their line break; blanks at the front
// stay.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One key pair for the whole program, made with the command line.
class Rsa : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the slow key generation is
  // not repeated for each test.
  static void SetUpTestSuite() {
    run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + path("rsa_key.pem"));
    run("openssl pkey -in " + path("rsa_key.pem") + " -pubout -out " + path("rsa_pub.pem"));
    pem = readFile(path("rsa_pub.pem"));
    std::istringstream lines(pem);
    std::string line;
    while (std::getline(lines, line)) {
      // Joins what lies between the BEGIN and END lines into one line, which is the bare base64
      // form of the key that RsaEncrypt and VerySignSHA1 also accept.
      if (line.rfind("-----", 0) != 0) body += line;
    }
  }
  static std::string pem, body;

  // Opening with the private key in a separate program shows that the cipher text follows the
  // standard, not merely that our own code can read it.
  static std::string decryptWithCli(const std::string& b64) {
    auto raw = Base64Decode(b64);
    EXPECT_TRUE(raw.ok());
    writeFile(path("rsa_ct.bin"), *raw);
    return run("openssl pkeyutl -decrypt -inkey " + path("rsa_key.pem") + " -in " +
               path("rsa_ct.bin") +
               " -pkeyopt "
               "rsa_padding_mode:pkcs1");
  }
  // The command hashes the bytes with SHA-1 and signs the digest with PKCS#1 v1.5. The result is
  // put into base64, the form VerySignSHA1 takes.
  static std::string signWithCli(const std::string& bytes) {
    writeFile(path("rsa_data.bin"), bytes);
    run("openssl dgst -sha1 -sign " + path("rsa_key.pem") + " -out " + path("rsa_sig.bin") + " " +
        path("rsa_data.bin"));
    return Base64Encode(readFile(path("rsa_sig.bin")));
  }
};
std::string Rsa::pem, Rsa::body;

TEST_F(Rsa, EncryptionOpensWithTheCommandLineForPemCrLfPemAndBareBody) {
  // The same key with Windows line ends: each "\n" becomes "\r\n".
  std::string crlf;
  for (char c : pem) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::set<std::string> seen;
  for (const std::string& key : {pem, crlf, body}) {
    auto ct = RsaEncrypt(key, "aeskey-1234567890中文");
    ASSERT_TRUE(ct.ok()) << ct.status().message();
    EXPECT_EQ(decryptWithCli(*ct), "aeskey-1234567890中文");
    // A set keeps equal texts once, so a size of 3 at the end means that no two of the three
    // results were the same.
    seen.insert(*ct);
  }
  EXPECT_EQ(seen.size(), 3u) << "random padding: every call differs";
}

TEST_F(Rsa, EncryptionErrors) {
  EXPECT_EQ(RsaEncrypt("", "x").status().message(), "key error");
  // Text that is not base64 counts as no key block at all. The next case is valid base64 with the
  // wrong content, so it gets as far as the key parser and its different message.
  EXPECT_EQ(RsaEncrypt("!!!not base64!!!", "x").status().message(), "key error");
  auto notKey = RsaEncrypt(Base64Encode("definitely not DER"), "x");
  EXPECT_NE(notKey.status().message().find("failed to parse public key"), std::string::npos)
      << notKey.status().message();
  // A 2048-bit key holds at most 245 bytes under PKCS#1 v1.5.
  EXPECT_TRUE(RsaEncrypt(pem, std::string(245, 'a')).ok());
  // The modulus has 2048 / 8 = 256 bytes and the padding takes at least 11 of them, which leaves
  // 245. One byte more must fail.
  EXPECT_FALSE(RsaEncrypt(pem, std::string(246, 'a')).ok());
  // An EC key is refused.
  run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + path("ec_key.pem"));
  run("openssl pkey -in " + path("ec_key.pem") + " -pubout -out " + path("ec_pub.pem"));
  // An EC key is a well-formed public key and parses without error, so this reaches the separate
  // check of the key's type.
  EXPECT_EQ(RsaEncrypt(readFile(path("ec_pub.pem")), "x").status().message(), "公钥不是RSA公钥");
}

TEST_F(Rsa, SignatureCheckOverUtf8OrGb18030) {
  // The Chinese characters matter: plain ASCII has the same bytes in UTF-8 and GB18030, and the
  // choice of code page would then make no difference.
  const std::string text = "amount=12.37&name=张三丰&shop=翠屿";
  std::string utf8Sig = signWithCli(text);
  EXPECT_TRUE(VerySignSHA1(text, utf8Sig, pem, "UTF-8").ok());
  EXPECT_TRUE(VerySignSHA1(text, utf8Sig, body, "").ok());
  EXPECT_TRUE(VerySignSHA1(text, utf8Sig, pem, "gb2312").ok()) << "only the exact name converts";
  // The signature is good for the UTF-8 bytes, but "GB2312" makes the check convert the text
  // first, so the digest no longer matches.
  EXPECT_FALSE(VerySignSHA1(text, utf8Sig, pem, "GB2312").ok());

  // The server signs the GB18030 bytes, made here by the iconv command line.
  writeFile(path("gb_in.txt"), text);
  std::string gb = run("iconv -f UTF-8 -t GB18030 " + path("gb_in.txt"));
  // Stops the test if the conversion changed nothing or gave the same bytes, because the checks
  // below would then not tell the two code pages apart.
  ASSERT_NE(gb, text);
  EXPECT_EQ(*UTF8TOGB2312(text), gb);
  std::string gbSig = signWithCli(gb);
  EXPECT_TRUE(VerySignSHA1(text, gbSig, pem, "GB2312").ok());
  EXPECT_EQ(VerySignSHA1(text, gbSig, pem, "UTF-8").message(), "crypto/rsa: verification error");
  EXPECT_EQ(VerySignSHA1(text + "x", utf8Sig, pem, "").message(), "crypto/rsa: verification error");
  EXPECT_EQ(VerySignSHA1(text, utf8Sig, "", "").message(), "公钥信息错误！");
  // A signature that cannot be decoded reports the base64 error, not a failed verification, so a
  // caller can tell the two apart.
  EXPECT_EQ(VerySignSHA1(text, "%%%", pem, "").message(), "illegal base64 data at input byte 0");
}

TEST(Aes, KnownVectorAndCommandLineAgree) {
  // NIST SP 800-38A F.2.1, first block; our output adds the padding block behind it.
  std::string key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
  std::string iv = fromHex("000102030405060708090a0b0c0d0e0f");
  auto ct = AesEncrypt(fromHex("6bc1bee22e409f96e93d7e117393172a"), key, iv);
  ASSERT_TRUE(ct.ok());
  auto raw = *Base64Decode(*ct);
  ASSERT_EQ(raw.size(), 32u);
  // In CBC a block depends only on itself and on what came before, so the padding block behind
  // leaves the published first block unchanged.
  EXPECT_EQ(HexText(raw.substr(0, 16)), "7649abac8119b246cee98e9b12e9197d");

  struct Case {
    std::string key, cipher;
  } cases[] = {{"0123456789abcdef", "aes-128-cbc"},
               {"0123456789abcdef01234567", "aes-192-cbc"},
               {"0123456789abcdef0123456789abcdef", "aes-256-cbc"}};
  const std::string ivText = "fedcba9876543210";
  // The texts have 0, 7, 26 and 16 bytes and so need 16, 9, 6 and 16 bytes of padding. The command
  // pads by the same rule, which lets the outputs be compared whole.
  for (const std::string& plain : {std::string(""), std::string("{\"a\":1}"),
                                   std::string("收银台 0123456789abcdef"), std::string(16, 'x')}) {
    for (const auto& c : cases) {
      writeFile(path("aes_plain.txt"), plain);
      // The command wants key and IV as hex, so the text keys are converted. The -A option keeps
      // the base64 on one line, as Base64Encode writes it.
      std::string cli = trim(run("openssl enc -" + c.cipher + " -K " + HexText(c.key) + " -iv " +
                                 HexText(ivText) + " -base64 -A -in " + path("aes_plain.txt")));
      auto ours = AesEncrypt(plain, c.key, ivText);
      ASSERT_TRUE(ours.ok());
      EXPECT_EQ(*ours, cli) << c.cipher << " " << plain;
      // Decrypts the command's output and not our own, so that a mistake made alike in both of our
      // directions could not cancel itself out.
      auto back = AesDecrypt(cli, c.key, ivText);
      ASSERT_TRUE(back.ok()) << back.status().message();
      EXPECT_EQ(*back, plain);
    }
  }
}

TEST(Aes, EdgeCases) {
  const std::string key = "0123456789abcdef";
  // Empty text: one block of sixteen bytes of 16, encrypted.
  auto empty = AesEncrypt("", key, "fedcba9876543210");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(Base64Decode(*empty)->size(), 16u);
  EXPECT_EQ(*AesDecrypt(*empty, key, "fedcba9876543210"), "");
  EXPECT_EQ(*AesDecrypt("", "short", "x"), "") << "empty text comes back before any check";

  // A short IV is filled with blanks for encryption; decryption wants the whole 16 bytes.
  auto shortIv = AesEncrypt("hello", key, "0123456789");
  ASSERT_TRUE(shortIv.ok());
  // Ten characters and six blanks written out make the full 16 bytes, so both calls use the same
  // IV and must give the same cipher text.
  EXPECT_EQ(*AesEncrypt("hello", key, "0123456789      "), *shortIv);
  EXPECT_EQ(AesDecrypt(*shortIv, key, "0123456789").status().message(), "iv长度[10]不符合要求");
  EXPECT_EQ(*AesDecrypt(*shortIv, key, "0123456789      "), "hello");

  EXPECT_EQ(AesDecrypt(*shortIv, std::string(20, 'k'), "0123456789abcdef").status().message(),
            "key长度[20]不符合要求");
  // The empty IV is allowed for encryption and would be filled with blanks, so the key is the one
  // thing refused here.
  EXPECT_EQ(AesEncrypt("x", std::string(20, 'k'), "").status().message(), "key长度[20]不符合要求");
  EXPECT_EQ(AesEncrypt("x", key, std::string(17, 'i')).status().message(), "iv长度[17]不符合要求");
  EXPECT_FALSE(AesDecrypt("abc", key, "0123456789abcdef").ok()) << "not base64";
  EXPECT_FALSE(AesDecrypt(Base64Encode("0123456789"), key, "0123456789abcdef").ok())
      << "not whole blocks";
  // A wrong key gives an unpadding error or garbled text, never the plain text.
  auto wrong = AesDecrypt(*shortIv, "fedcba9876543210", "0123456789      ");
  EXPECT_TRUE(!wrong.ok() || *wrong != "hello");
}

TEST(Padding, Pkcs7Rules) {
  EXPECT_EQ(PKCS7Padding("", 16), std::string(16, '\x10'));
  // Three bytes in a block of eight leave five to fill, and each of the five bytes holds the value
  // 5.
  EXPECT_EQ(PKCS7Padding("abc", 8), std::string("abc") + std::string(5, '\x05'));
  EXPECT_EQ(PKCS5Padding(std::string(8, 'a'), 8), std::string(8, 'a') + std::string(8, '\x08'));
  EXPECT_EQ(*PKCS7UnPadding(std::string("abc") + std::string(5, '\x05')), "abc");
  // The length is passed explicitly because a string built from the literal alone would end before
  // the zero byte.
  EXPECT_EQ(*PKCS7UnPadding(std::string("abc\0", 4)), std::string("abc\0", 4))
      << "a last byte of 0 removes nothing";
  EXPECT_EQ(PKCS7UnPadding("").status().message(), "去码时数据长度为0");
  // Four bytes whose last one asks for nine to be cut: 4 - 9 = -5, the number shown in the
  // message.
  EXPECT_EQ(PKCS7UnPadding("abc\x09").status().message(), "去码时数据长度[4],截取长度[-5]错误");
  // The padding bytes before the last are not examined.
  EXPECT_EQ(*PKCS7UnPadding("abcxyz\x02"), "abcxy");
}

TEST(SCEncrypt, DesTripleDesAndAesMatchTheCommandLine) {
  struct Case {
    std::string kind, key, cli;
  } cases[] = {
      {"des", "k8bytes!", "-des-cbc -provider legacy -provider default"},
      {"3des", "0123456789abcdefghijklmn", "-des-ede3-cbc"},
      {"aes", "0123456789abcdef", "-aes-128-cbc"},
  };
  for (const auto& c : cases) {
    // The lengths are 5, 8 and 31 bytes. With 8-byte blocks they become 8, 16 and 32 bytes, which
    // covers a short block, a full one that gains another, and several blocks.
    for (const std::string& data : {std::string("12345"), std::string("12345678"),
                                    std::string("{\"refund\":\"19.99\",\"order\":\"A1\"}")}) {
      auto ours = SCEncrypt(data, c.key, c.kind);
      ASSERT_TRUE(ours.ok()) << c.kind << ": " << ours.status().message();
      size_t block = c.kind == "aes" ? 16 : 8;
      writeFile(path("sc_plain.bin"), data);
      // SCEncrypt takes no IV and uses the first block of the key, so the command is given those
      // same 8 or 16 bytes.
      std::string cli = run("openssl enc " + c.cli + " -K " + HexText(c.key) + " -iv " +
                            HexText(c.key.substr(0, block)) + " -in " + path("sc_plain.bin"));
      EXPECT_EQ(HexText(*ours), HexText(cli)) << c.kind << " " << data;
    }
  }
  EXPECT_EQ(SCEncrypt("12345", "k8bytes!", "des")->size(), 8u);
  EXPECT_EQ(SCEncrypt("12345678", "k8bytes!", "des")->size(), 16u);
  // Known DES vector: key 133457799BBCDFF1, plain 0123456789ABCDEF -> 85E813540F0AB405. In CBC
  // the IV is the key, so feed plain XOR key to get the same first block.
  std::string key = fromHex("133457799BBCDFF1");
  std::string plain = fromHex("0123456789ABCDEF");
  // CBC combines the first block with the IV before encrypting. As the IV equals the key, (plain
  // XOR key) XOR key gives plain back, and DES sees the block of the vector.
  for (size_t i = 0; i < 8; ++i) plain[i] = static_cast<char>(plain[i] ^ key[i]);
  EXPECT_EQ(HexText(SCEncrypt(plain, key, "des")->substr(0, 8), true), "85E813540F0AB405");

  EXPECT_FALSE(SCEncrypt("x", "short", "des").ok());
  EXPECT_FALSE(SCEncrypt("x", "k8bytes!", "3des").ok());
  // Eight bytes are right for des but too few for aes and 3des, so the size is checked against the
  // kind asked for.
  EXPECT_FALSE(SCEncrypt("x", "k8bytes!", "aes").ok());
  EXPECT_EQ(SCEncrypt("x", "k8bytes!", "rc4").status().message(), "不支持的加密类型:rc4");
}

TEST(SCEncrypt, SingleDesLoadsOnceUnderManyThreads) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  // The results vector has its full size before the threads start and each thread writes its own
  // element, so the threads share nothing but the library under test. When the case runs in its
  // own process, their first calls compete to load the provider.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&results, i] {
      for (int k = 0; k < 50; ++k) results[i] = HexText(*SCEncrypt("abc", "k8bytes!", "des"));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, results[0]);
}

TEST(Codepage, Gb18030AndGbk) {
  EXPECT_EQ(HexText(*UTF8TOGB2312("学习")), "d1a7cfb0");
  // The two characters take two bytes each, and ".txt" keeps its ASCII bytes 2e 74 78 74.
  EXPECT_EQ(HexText(*Utf8ToGbk("学习.txt")), "d1a7cfb02e747874");
  EXPECT_EQ(*GbkToUtf8(fromHex("d1a7cfb0")), "学习");
  EXPECT_EQ(*UTF8TOGB2312("abc"), "abc");
  // The byte 0xff cannot occur in UTF-8, so the conversion stops at the first byte.
  EXPECT_FALSE(UTF8TOGB2312("\xff\xfe").ok());
  EXPECT_TRUE(UTF8TOGB2312("😀").ok()) << "GB18030 holds every character";
  EXPECT_FALSE(Utf8ToGbk("😀").ok()) << "GBK does not";
}

TEST(Digest, KnownVectorsBase64AndCommandLine) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  writeFile(path("md5_in.txt"), "收银 123");
  // The command prints the file name in front of the digest, so the expected text is built with
  // the same path.
  EXPECT_EQ("MD5(" + path("md5_in.txt") + ")= " + Md5Hex("收银 123"),
            trim(run("openssl dgst -md5 " + path("md5_in.txt"))));
  Md5Stream s;
  // Split in the middle of the text to show that the digest depends on the bytes and not on how
  // they were divided among the calls.
  s.Update("a", 1);
  s.Update("bc", 2);
  EXPECT_EQ(s.HexDigest(false), Md5Hex("abc"));

  struct Case {
    std::string plain, b64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.b64);
    EXPECT_EQ(*Base64Decode(c.b64), c.plain);
  }
  EXPECT_EQ(*Base64Decode("Zm9v\r\nYmFy"), "foobar");
  // The missing padding is noticed at the end of the text, so the position is 2, one past the last
  // character.
  EXPECT_EQ(Base64Decode("Zg").status().message(), "illegal base64 data at input byte 2");
  // After one "=" a second is required; the "x" at index 3 is the byte that breaks the rule.
  EXPECT_EQ(Base64Decode("Zg=x").status().message(), "illegal base64 data at input byte 3");
  // Line breaks are skipped but a blank is not, so the space between the two groups is an error.
  EXPECT_FALSE(Base64Decode("Zm9v Zg==").ok());
  // "Zg" and "Zh" differ only in the last of twelve bits. The first eight make the byte 0x66,
  // which is "f", and the other four are unused.
  EXPECT_EQ(*Base64Decode("Zh=="), "f") << "bits left over in the last group are dropped";
  std::string bytes;
  // Each byte value occurs once, including zero and those above 127, to show that nothing is
  // treated as text.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(*Base64Decode(Base64Encode(bytes)), bytes);
  writeFile(path("b64_in.bin"), bytes);
  EXPECT_EQ(Base64Encode(bytes), trim(run("openssl base64 -A -in " + path("b64_in.bin"))));
}

TEST(Random, TextsHaveTheirLengthAndAlphabetAndDiffer) {
  // The argument counts hex digits, not bytes, so 16 digits carry 64 random bits and two equal
  // results are practically impossible.
  std::string a = RandomHex(16), b = RandomHex(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_NE(std::string("0123456789abcdef").find(c), std::string::npos);
  std::string digits = RandomText(1000, "0123456789");
  std::set<char> used(digits.begin(), digits.end());
  // With 1000 draws from ten digits, the chance that one never appears is below 10 to the power of
  // -44, so this does not fail by bad luck.
  EXPECT_EQ(used.size(), 10u);
  EXPECT_EQ(RandomBytes(33).size(), 33u);
  // An empty alphabet has nothing to draw from and gives empty text, whatever length was asked
  // for.
  EXPECT_EQ(RandomText(5, ""), "");
}

}  // namespace
}  // namespace zavropos::crypto
