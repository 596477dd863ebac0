// The table zavro_embed makes: sorted paths, content types by extension, exact bytes.
#include <brotli/decode.h>
#include <gmock/gmock.h>
#include <zlib.h>

#include "zavro_embed/embed_sample.h"

namespace zavropos::webshell {
namespace {

// Checks the generated table against a sample folder of three files: order, types, exact bytes and
// compressed forms. The two helpers unpack gzip and Brotli data into a fixed 64 KiB buffer and
// return an empty string on failure, which then differs from the file's data.
TEST(Embed, TheFolderBecomesASortedTableWithTypesAndExactBytes) {
  const Assets& t = zavro_embed::embed_sample();
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.items[0].path, "index.html");
  EXPECT_EQ(t.items[1].path, "sub/bin.png");
  EXPECT_EQ(t.items[2].path, "sub/style.css");
  const Asset* bin = t.Find("sub/bin.png");
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->contentType, "image/png");
  // The length 6 is given because the data starts with a zero byte, which would otherwise end the
  // literal at once.
  EXPECT_EQ(bin->data, std::string_view("\x00\x01\xff\xfe\"\\", 6));
  EXPECT_EQ(t.Find("sub/style.css")->data, "body{}");
  EXPECT_EQ(t.Find("missing.js"), nullptr);
  EXPECT_EQ(t.Find("sub"), nullptr);
}

std::string gunzip(std::string_view in) {
  z_stream z{};
  // 31 is the largest window, 15, plus 16, which makes zlib expect a gzip header and trailer
  // instead of its own.
  inflateInit2(&z, 31);
  std::string out(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int rc = inflate(&z, Z_FINISH);
  // Only a stream decoded to its end counts; cut-off input or output beyond the buffer gives an
  // empty string.
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

std::string unbrotli(std::string_view in) {
  std::string out(1 << 16, '\0');
  // Holds the buffer's capacity going in and the decoded length coming out.
  size_t size = out.size();
  if (BrotliDecoderDecompress(in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                              reinterpret_cast<uint8_t*>(out.data())) !=
      BROTLI_DECODER_RESULT_SUCCESS) {
    return "";
  }
  out.resize(size);
  return out;
}

TEST(Embed, TextFilesCarryTheirGzipAndBrotliFormsAndOthersNone) {
  const Assets& t = zavro_embed::embed_sample();
  for (const char* path : {"index.html", "sub/style.css"}) {
    const Asset* a = t.Find(path);
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->gzip.empty()) << path;
    ASSERT_FALSE(a->brotli.empty()) << path;
    EXPECT_EQ(gunzip(a->gzip), a->data) << path;
    EXPECT_EQ(unbrotli(a->brotli), a->data) << path;
  }
  EXPECT_TRUE(t.Find("sub/bin.png")->gzip.empty());
  EXPECT_TRUE(t.Find("sub/bin.png")->brotli.empty());
}

TEST(ContentTypeForPath, ByExtensionIgnoringCase) {
  EXPECT_EQ(ContentTypeForPath("a/B.JPG"), "image/jpeg");
  EXPECT_EQ(ContentTypeForPath("x.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeForPath("assets/index-4f2a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentTypeForPath("dir.d/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace zavropos::webshell
