// Packing with GBK names and no time stamps; unpacking plain and password archives made here,
// the containment rules, file modes and the caps.
#include "zavropos/app/common/utils/zip/zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace zavropos::zip {
namespace {

namespace fs = std::filesystem;

// Serves for archives as well as unpacked files, so bytes must come through unchanged. A file that
// does not exist reads as "".
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One entry for makeArchive to write. An empty optional means that the matching libzip call is not
// made, so the entry stays plain or keeps the library's default attributes.
struct Entry {
  std::string name;
  std::string content;
  std::optional<std::string> password;  // legacy PKWARE encryption
  std::optional<uint32_t> unixMode;     // st_mode bits, file type included
};

// An archive written by libzip with the given raw entry names.
void makeArchive(const fs::path& path, const std::vector<Entry>& entries) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // A failed ASSERT returns from this helper only, and the calling test goes on. The macro also
  // requires the helper to return void.
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    zip_int64_t idx;
    // A trailing "/" makes a folder entry, and the content is then ignored.
    if (!e.name.empty() && e.name.back() == '/') {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // libzip neither copies nor frees this buffer (last argument 0) and reads it in zip_close,
      // so the entries must stay alive until then.
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_CP437);
    }
    ASSERT_GE(idx, 0) << e.name << ": " << zip_strerror(za);
    if (e.password) {
      ASSERT_EQ(zip_file_set_encryption(za, idx, ZIP_EM_TRAD_PKWARE, e.password->c_str()), 0);
    }
    if (e.unixMode) {
      // The Unix mode sits in the upper 16 bits of the attributes. unzipAll shifts it down again
      // by 16.
      zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, *e.unixMode << 16);
    }
  }
  // The archive is written here, so errors in the sources or the encryption may show only now.
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Zip fields are little-endian: bytes 34 12 give 0x1234. The casts to unsigned char stop a byte of
// 0x80 or more from being sign-extended over the other half.
uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
// The low half comes first: bytes 00 10 00 00 give 4096. The upper half is widened before the
// shift so that it cannot overflow an int.
uint32_t u32(const std::string& b, size_t at) {
  return u16(b, at) | (uint32_t{u16(b, at + 2)} << 16);
}

// Central and local header each hold their own copy of these fields. Both are kept because
// fixHeaders has to change both, and a reader may use either.
struct RawEntry {
  std::string name;
  uint16_t flags, method, time, date;
  uint16_t localFlags, localTime, localDate;
  std::string localName;
};

// The central directory read byte by byte, with each entry's local header.
std::vector<RawEntry> rawEntries(const std::string& zipBytes) {
  // The end record lies at the archive's end, so the search runs backwards. Without one the result
  // is empty and the caller's check of the size fails.
  size_t eocd = zipBytes.rfind(std::string("PK\5\6", 4));
  std::vector<RawEntry> out;
  if (eocd == std::string::npos) return out;
  // In the end record, the entry count is at offset 10 and the start of the central directory at
  // offset 16.
  size_t n = u16(zipBytes, eocd + 10);
  size_t at = u32(zipBytes, eocd + 16);
  for (size_t i = 0; i < n; ++i) {
    RawEntry e;
    e.flags = u16(zipBytes, at + 8);
    e.method = u16(zipBytes, at + 10);
    e.time = u16(zipBytes, at + 12);
    e.date = u16(zipBytes, at + 14);
    // Three variable parts follow the 46 fixed bytes, and all three count towards the next header.
    // A 5-byte name with no extra field or comment puts it 51 bytes on.
    size_t nameLen = u16(zipBytes, at + 28), extra = u16(zipBytes, at + 30),
           comment = u16(zipBytes, at + 32);
    size_t local = u32(zipBytes, at + 42);
    e.name = zipBytes.substr(at + 46, nameLen);
    e.localFlags = u16(zipBytes, local + 6);
    e.localTime = u16(zipBytes, local + 10);
    e.localDate = u16(zipBytes, local + 12);
    // The local header has 30 fixed bytes and its own name length at 26, which is read separately
    // because it need not agree with the central one.
    e.localName = zipBytes.substr(local + 30, u16(zipBytes, local + 26));
    out.push_back(e);
    at += 46 + nameLen + extra + comment;
  }
  return out;
}

// Each test works in a folder named after it, with "out" as the usual place to unpack. An entry
// that escaped "out" by one level would land in dir, where the tests can look for it.
class Zip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::absolute(
        "zip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(Zip, PackedNamesAreGbkWithoutFlagTimeOrFolders) {
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  std::ofstream(dir / "one/a.txt") << "alpha";
  std::ofstream(dir / "two/学习.txt") << std::string(5000, 'x');
  std::string archive = (dir / "pack.zip").string();
  std::ofstream(archive) << "an older archive that must go entirely";
  Status packed =
      ZipFiles({(dir / "one/a.txt").string(), (dir / "two/学习.txt").string()}, archive);
  ASSERT_TRUE(packed.ok()) << packed.message();

  auto entries = rawEntries(readAll(archive));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[1].name, "\xD1\xA7\xCF\xB0.txt") << "the four GBK bytes of 学习";
  for (const auto& e : entries) {
    // 0x0800 is bit 11, which clearNameFlagAndTime clears as 0x08 in the second flag byte. libzip
    // may set it when GBK bytes happen to form valid UTF-8.
    EXPECT_EQ(e.flags & 0x0800, 0) << "not marked as a UTF-8 name";
    EXPECT_EQ(e.localFlags & 0x0800, 0);
    EXPECT_EQ(e.flags & 1, 0) << "no password";
    EXPECT_EQ(e.method, 8) << "Deflate";
    EXPECT_EQ(e.time, 0);
    EXPECT_EQ(e.date, 0);
    EXPECT_EQ(e.localTime, 0);
    EXPECT_EQ(e.localDate, 0);
    EXPECT_EQ(e.localName, e.name);
  }

  // Other readers accept the corrected headers.
  EXPECT_EQ(std::system(("unzip -tqq " + archive + " >/dev/null").c_str()), 0);

  // Unpacking reads the GBK name back.
  ASSERT_TRUE(UnZip((dir / "out").string(), "../pack.zip").ok());
  EXPECT_EQ(readAll(dir / "out/a.txt"), "alpha");
  EXPECT_EQ(readAll(dir / "out/学习.txt"), std::string(5000, 'x'));
}

TEST_F(Zip, PackingFailuresLeaveNoArchive) {
  std::ofstream(dir / "a.txt") << "a";
  std::string archive = (dir / "bad.zip").string();
  // The good file comes first, so the failure strikes when one input is already open and added,
  // and ZipFiles has to discard that work too.
  auto missing = ZipFiles({(dir / "a.txt").string(), (dir / "missing.txt").string()}, archive);
  EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos)
      << missing.message();
  EXPECT_FALSE(fs::exists(archive));
  std::ofstream(dir / "😀.txt") << "a";
  EXPECT_FALSE(ZipFiles({(dir / "😀.txt").string()}, archive).ok()) << "GBK cannot hold the name";
  EXPECT_FALSE(fs::exists(archive));
  fs::create_directories(dir / "sub");
  // Entries are named by base name alone, so two files from different folders collide as "a.txt".
  std::ofstream(dir / "sub/a.txt") << "b";
  EXPECT_FALSE(ZipFiles({(dir / "a.txt").string(), (dir / "sub/a.txt").string()}, archive).ok())
      << "two entries of one name";
  EXPECT_FALSE(fs::exists(archive));
}

// containedName turns "\" into "/" before it looks at the parts, so both spellings of a path meet
// the same rule. Only a part that is exactly ".." is refused: "..a.db" passes, and a "." part is
// harmless. A ":" as second character counts as a drive, with or without a separator after it.
TEST_F(Zip, EntriesGoInsideTheFolderOrStopWithInvalidPath) {
  struct Case {
    std::string name;
    std::optional<uint32_t> mode;
    const char* landsAt;  // relative to out/, or nullptr when refused
  } cases[] = {
      {"sub/item.db", std::nullopt, "sub/item.db"},
      {"sub\\win.db", std::nullopt, "sub/win.db"},
      {"a/./b.db", std::nullopt, "a/b.db"},
      {"..a.db", std::nullopt, "..a.db"},
      {"../evil.db", std::nullopt, nullptr},
      {"..\\evil.db", std::nullopt, nullptr},
      {"sub/../../evil.db", std::nullopt, nullptr},
      {"sub\\..\\..\\evil.db", std::nullopt, nullptr},
      {"/tmp/evil.db", std::nullopt, nullptr},
      {"\\evil.db", std::nullopt, nullptr},
      {"C:\\evil.db", std::nullopt, nullptr},
      {"c:evil.db", std::nullopt, nullptr},
      {"..", std::nullopt, nullptr},
      {"link", S_IFLNK | 0777, nullptr},
  };
  for (const auto& c : cases) {
    // The pointer difference is the case's index, giving case_0, case_1 and so on, so a file from
    // one case cannot satisfy another.
    fs::path out = dir / ("case_" + std::to_string(&c - cases));
    fs::create_directories(out);
    makeArchive(out / "in.zip", {{c.name, "payload", std::nullopt, c.mode}});
    Status st = UnZip(out.string(), "in.zip");
    if (c.landsAt) {
      EXPECT_TRUE(st.ok()) << c.name << ": " << st.message();
      EXPECT_EQ(readAll(out / c.landsAt), "payload") << c.name;
    } else {
      EXPECT_EQ(st.message(), "无效的路径") << c.name;
    }
  }
  // Each case folder lies directly in dir, so "../evil.db" and "sub/../../evil.db" would both end
  // up at this one path.
  EXPECT_FALSE(fs::exists(dir / "evil.db"));
  EXPECT_FALSE(fs::exists("/tmp/evil.db"));

  // Entries before the refused one stay; nothing after it is written.
  makeArchive(dir / "mixed.zip",
              {{"ok.db", "1", {}, {}}, {"../evil.db", "2", {}, {}}, {"after.db", "3", {}, {}}});
  EXPECT_EQ(UnZip((dir / "out").string(), "../mixed.zip").message(), "无效的路径");
  EXPECT_TRUE(fs::exists(dir / "out/ok.db"));
  EXPECT_FALSE(fs::exists(dir / "out/after.db"));
  EXPECT_FALSE(fs::exists(dir / "evil.db"));
}

TEST_F(Zip, FoldersAndModes) {
  makeArchive(dir / "out/m.zip", {{"empty/", "", {}, {}},
                                  {"bin/run", "#!/bin/sh", {}, S_IFREG | 0777},
                                  {"bin/suid", "x", {}, S_IFREG | 04755},
                                  {"data/open.db", "x", {}, S_IFREG | 0666},
                                  {"data/plain.db", "x", {}, {}}});
  ASSERT_TRUE(UnZip((dir / "out").string(), "m.zip").ok());
  EXPECT_TRUE(fs::is_directory(dir / "out/empty"));
  auto mode = [&](const char* p) {
    struct stat st {};
    ::stat((dir / "out" / p).c_str(), &st);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a setuid bit
    // that survived unpacking would show.
    return st.st_mode & 07777;
  };
  // unzipAll knows two modes. 0777 and 04755 share bits with 0111 and become 0755; 0666 does not
  // and becomes 0644. It sets them with fchmod, so the umask of the test run does not matter.
  EXPECT_EQ(mode("bin/run"), 0755u);
  EXPECT_EQ(mode("bin/suid"), 0755u);
  EXPECT_EQ(mode("data/open.db"), 0644u);
  EXPECT_EQ(mode("data/plain.db"), 0644u);
}

TEST_F(Zip, LegacyPasswordArchives) {
  // 100000 bytes exceed the 65536-byte read buffer, so decryption has to carry on over more than
  // one read. A plain entry between two encrypted ones checks that the password is applied entry
  // by entry.
  makeArchive(dir / "out/pw.zip", {{"t_bd_item_info.db", std::string(100000, 'i'), "s3cret", {}},
                                   {"readme.txt", "plain", std::nullopt, {}},
                                   {"t_bd_price.db", "prices", "s3cret", {}}});
  auto raw = rawEntries(readAll(dir / "out/pw.zip"));
  ASSERT_EQ(raw.size(), 3u);
  // Bit 0 of the flags marks an encrypted entry.
  EXPECT_EQ(raw[0].flags & 1, 1) << "marked encrypted";
  EXPECT_EQ(raw[1].flags & 1, 0);

  ASSERT_TRUE(UnZipPw((dir / "out").string(), "pw.zip", "s3cret").ok());
  EXPECT_EQ(readAll(dir / "out/t_bd_item_info.db"), std::string(100000, 'i'));
  EXPECT_EQ(readAll(dir / "out/readme.txt"), "plain");
  EXPECT_EQ(readAll(dir / "out/t_bd_price.db"), "prices");

  // "out" already holds the unpacked files, so a fresh folder is needed for a missing file to
  // prove anything. The archive is copied along because it is looked up in the folder it unpacks
  // into.
  fs::create_directories(dir / "wrong");
  fs::copy_file(dir / "out/pw.zip", dir / "wrong/pw.zip");
  // The legacy scheme checks a password only weakly, so a wrong one may be refused at opening or
  // noticed while reading. In the second case unzipAll deletes the file it had begun.
  Status wrong = UnZipPw((dir / "wrong").string(), "pw.zip", "guess");
  EXPECT_FALSE(wrong.ok());
  EXPECT_FALSE(fs::exists(dir / "wrong/t_bd_item_info.db")) << "the failed entry is removed";
  EXPECT_FALSE(UnZip((dir / "wrong").string(), "pw.zip").ok()) << "no password given";

  EXPECT_FALSE(UnZipPw((dir / "out").string(), "missing.zip", "s3cret").ok());
  std::ofstream(dir / "out/junk.zip") << "not a zip file";
  EXPECT_FALSE(UnZip((dir / "out").string(), "junk.zip").ok());
}

TEST_F(Zip, CapsOnEntriesAndBytes) {
  makeArchive(dir / "out/many.zip", {{"a", "1", {}, {}}, {"b", "2", {}, {}}, {"c", "3", {}, {}}});
  UnzipLimits entries;
  // Three entries against a limit of two: the count is checked before the loop, so not even "a" is
  // written.
  entries.maxEntries = 2;
  EXPECT_EQ(UnZip((dir / "out").string(), "many.zip", entries).message(), "解压内容超过上限");
  EXPECT_FALSE(fs::exists(dir / "out/a"));

  makeArchive(dir / "out/bomb.zip",
              {{"small", "12345", {}, {}}, {"big", std::string(1 << 20, 0), {}, {}}});
  UnzipLimits bytes;
  // "small" uses 5 bytes and leaves 995. "big" declares 1048576 and is refused before its file is
  // created, while "small" stays.
  bytes.maxTotalBytes = 1000;
  EXPECT_EQ(UnZip((dir / "out").string(), "bomb.zip", bytes).message(), "解压内容超过上限");
  EXPECT_TRUE(fs::exists(dir / "out/small"));
  EXPECT_FALSE(fs::exists(dir / "out/big"));
}

// An entry whose headers declare fewer bytes than it unpacks to: the zip bomb that a check of the
// declared sizes alone would let through.
TEST_F(Zip, ABombIsStoppedAtTheCapWithAtMostTheCapWritten) {
  // 64 MiB of zeros deflate to a small archive. The headers are then altered to claim 4096 bytes.
  makeArchive(dir / "out/bomb.zip", {{"bomb.bin", std::string(64 << 20, 0), {}, {}}});
  std::string bytes = readAll(dir / "out/bomb.zip");
  auto put32 = [&](size_t at, uint32_t v) {
    // Writes the lowest byte first, as zip fields are stored: 4096 becomes 00 10 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  size_t eocd = bytes.rfind(std::string("PK\5\6", 4));
  ASSERT_NE(eocd, std::string::npos);
  // With a single entry, the start of the central directory is also that entry's header, so no
  // walk is needed.
  size_t central = u32(bytes, eocd + 16);
  put32(central + 24, 4096);                   // the central directory's uncompressed size
  put32(u32(bytes, central + 42) + 22, 4096);  // and the local header's
  std::ofstream(dir / "out/bomb.zip", std::ios::binary) << bytes;

  // A second name for the entry's file shows what was written after the entry is removed.
  std::ofstream(dir / "out/bomb.bin") << "";
  // unzipAll truncates an existing file in place, so both names go on sharing the same data, and
  // its unlink takes away only bomb.bin.
  fs::create_hard_link(dir / "out/bomb.bin", dir / "seen.bin");
  UnzipLimits caps;
  // The claimed 4096 passes the check against this 1 MiB cap. The read that takes the entry past
  // 4096 then stops it, before those bytes are written.
  caps.maxTotalBytes = 1 << 20;
  EXPECT_EQ(UnZip((dir / "out").string(), "bomb.zip", caps).message(), "解压内容超过上限");
  EXPECT_FALSE(fs::exists(dir / "out/bomb.bin"));
  // The bound is the declared size, which is tighter than the cap.
  EXPECT_LE(fs::file_size(dir / "seen.bin"), 4096u);

  // Declared past the cap, nothing is written at all.
  makeArchive(dir / "out/big.zip", {{"big.bin", std::string(2 << 20, 0), {}, {}}});
  std::ofstream(dir / "out/big.bin") << "";
  // A hard link cannot be made over an existing name, so the first one has to go.
  fs::remove(dir / "seen.bin");
  fs::create_hard_link(dir / "out/big.bin", dir / "seen.bin");
  // The declared 2097152 bytes exceed the cap of 1048576, so the target is not even opened.
  EXPECT_EQ(UnZip((dir / "out").string(), "big.zip", caps).message(), "解压内容超过上限");
  EXPECT_EQ(fs::file_size(dir / "seen.bin"), 0u);
}

// An entry flagged as encrypted with a method libzip cannot read (found by the fuzz target):
// refused by name, and nothing of libzip's is left allocated (the sanitizer tree checks).
TEST_F(Zip, AnEntryOfAnUnreadableEncryptionIsRefused) {
  // The length is passed because the data contains zero bytes, at the first of which a plain C
  // string would end.
  const std::string bytes(
      "\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\xd1\x60\x93\x5d\xcf\x62\x20\x19\x05\x00"
      "\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00\x00\x2e\x74\x78\x74\x78\x6c\x61\x69\x6e"
      "\x50\x4b\x01\x02\x14\xfd\xeb\xff\xfb\x00\x00\x00\xd1\x60\x93\x5d\xcf\x62\x20\x19"
      "\x05\x00\x00\x00\x05\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x80\x01\x00\x00\x00\x00\x63\x2e\x74\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\x78\x74\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x33\x00\x00\x00\x28"
      "\x00\x00\x00\x00\x00",
      125);
  std::ofstream(dir / "out/odd.zip", std::ios::binary) << bytes;
  // A password must be given: unzipAll tests whether the method is supported only when the entry
  // is encrypted and a password is present.
  Status st = UnZipPw((dir / "out").string(), "odd.zip", "kwob");
  // The message starts with the entry's name, so only libzip's own words are searched for.
  EXPECT_NE(st.message().find("Encryption method not supported"), std::string::npos)
      << st.message();
}

}  // namespace
}  // namespace zavropos::zip
