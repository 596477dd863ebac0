// File digests: known values, the error texts, agreement with md5sum.
#include "zavropos/app/common/utils/fileMD5/fileMD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zavropos::fileMD5 {
namespace {

TEST(FileMD5, DigestsAndErrors) {
  std::filesystem::create_directories("md5dir");
  std::ofstream("md5dir/empty.bin").close();
  EXPECT_EQ(*FileMD5("md5dir/empty.bin"), "D41D8CD98F00B204E9800998ECF8427E");
  std::ofstream("md5dir/abc.txt") << "abc";
  EXPECT_EQ(*FileMD5("md5dir/abc.txt"), "900150983CD24FB0D6963F7D28E17F72");

  // Larger than one read piece, checked against md5sum.
  {
    std::ofstream big("md5dir/big.bin", std::ios::binary);
    for (int i = 0; i < 300000; ++i) big.put(static_cast<char>(i * 7));
  }
  FILE* p = ::popen("md5sum md5dir/big.bin", "r");
  char line[128] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, p));
  ::pclose(p);
  std::string want(line, 32);
  for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(*FileMD5("md5dir/big.bin"), want);

  EXPECT_EQ(FileMD5("md5dir/missing").status().message(),
            "无法打开文件 md5dir/missing: No such file or directory");
  EXPECT_EQ(FileMD5("md5dir").status().message(), "读取文件md5dir时发生错误: Is a directory");
  std::filesystem::remove_all("md5dir");
}

}  // namespace
}  // namespace zavropos::fileMD5
