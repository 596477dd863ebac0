// The table zavro_embed makes: sorted paths, content types by extension, exact bytes.
#include <gmock/gmock.h>

#include "zavro_embed/embed_sample.h"

namespace zavropos::webshell {
namespace {

TEST(Embed, TheFolderBecomesASortedTableWithTypesAndExactBytes) {
  const Assets& t = zavro_embed::embed_sample();
  ASSERT_EQ(t.count, 3u);
  EXPECT_EQ(t.items[0].path, "index.html");
  EXPECT_EQ(t.items[1].path, "sub/bin.png");
  EXPECT_EQ(t.items[2].path, "sub/style.css");
  const Asset* bin = t.Find("sub/bin.png");
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->contentType, "image/png");
  EXPECT_EQ(bin->data, std::string_view("\x00\x01\xff\xfe\"\\", 6));
  EXPECT_EQ(t.Find("sub/style.css")->data, "body{}");
  EXPECT_EQ(t.Find("missing.js"), nullptr);
  EXPECT_EQ(t.Find("sub"), nullptr);
}

TEST(ContentTypeForPath, ByExtensionIgnoringCase) {
  EXPECT_EQ(ContentTypeForPath("a/B.JPG"), "image/jpeg");
  EXPECT_EQ(ContentTypeForPath("x.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeForPath("assets/index-4f2a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentTypeForPath("dir.d/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace zavropos::webshell
