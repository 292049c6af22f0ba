// The embedded page: look-up, decoding, and how every request is answered.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "identity.hpp"
#include "page_serving.hpp"

namespace veilora {
namespace {

// Brotli-compresses `text` for a test table. `size` goes in as the capacity of `out` and comes
// back as the number of bytes written, so the last resize cuts off the unused tail. Left on, that
// tail would be data after the stream, which the second test expects to be refused.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(Assets, EveryPathOfTheOriginAnswersThePageUnchanged) {
  const std::string page = "<!doctype html><title>x</title>" + std::string(5000, 'a');
  const auto stream = compress(page);
  const Asset table[] = {{"/index.html", stream}};
  // The table holds one entry, yet a query, a fragment, an unknown name and an empty path must all
  // reach it.
  for (const char* path :
       {"/", "/index.html", "/index.html?x=1#frag", "/index.html#top", "/nothing/here", "/favicon.ico", ""}) {
    auto response = answer_page_request(table, {path, "veilora://app"});
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.content_type, "text/html") << path;
    EXPECT_EQ(response.body, page) << path;
    ASSERT_EQ(response.headers.size(), 1u);
    EXPECT_EQ(response.headers[0],
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "veilora://app"}));
  }
}

TEST(Assets, AStreamThatDoesNotDecodeAnswers404WithAnEmptyBody) {
  auto good = compress("<p>page</p>");
  // Two bytes short, the stream never finishes; with one byte more, it finishes before its input
  // does. Refusing both takes a check for the stream's end and one for leftover input.
  std::vector<unsigned char> truncated(good.begin(), good.end() - 2);
  std::vector<unsigned char> trailing = good;
  trailing.push_back(0x42);
  std::vector<unsigned char> garbage{0xff, 0xff, 0xff, 0xff, 0x00};
  for (std::vector<unsigned char>* stream : {&truncated, &trailing, &garbage}) {
    const Asset table[] = {{"/index.html", *stream}};
    EXPECT_FALSE(find_asset(table, "/index.html"));
    auto response = answer_page_request(table, {"/", "veilora://app"});
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.body.empty());
  }
  EXPECT_FALSE(find_asset({}, "/index.html"));
}

TEST(Assets, TheBuiltInPageDecodesAndIsStoredCompressed) {
  auto page = find_asset(embedded_assets(), "/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("btnLock"), std::string::npos);
  EXPECT_EQ(page->find("@DEFAULT_PIN@"), std::string::npos);  // filled in by the build
  // Three times the stored size must still be below the decoded size: 30,000 stored bytes need a
  // page of more than 90,000. Entry 0 is taken to be the page.
  EXPECT_LT(embedded_assets()[0].brotli.size() * 3, page->size());
}

}  // namespace
}  // namespace veilora
