// The hand-off codec both platforms share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/handoff.hpp"

namespace veilora::shell::handoff {
namespace {

using namespace std::string_literals;
// The three UTF-8 bytes of U+FFFD, the replacement character.
const std::string FFFD = "\xEF\xBF\xBD";

// A lead byte and the continuation bytes that can still follow it are replaced as one; the first
// byte that cannot follow is looked at afresh. In E0 80 AF, 80 may not follow E0, so each of the
// three bytes gets its own replacement, while the cut-off E2 82 gets one for both.
TEST(HandoffUtf8, EachMaximalSubpartBecomesOneReplacement) {
  struct Case {
    std::string in, out;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x82A"
  // would be read as a single escape.
  const std::vector<Case> cases = {
      {"plain /home/ü 漢字 \xF0\x9F\x98\x80", "plain /home/ü 漢字 \xF0\x9F\x98\x80"},
      {"\x80", FFFD},
      {"\xFF", FFFD},
      {"\xC0\xAF", FFFD + FFFD},                        // overlong lead, stray continuation
      {"\xE0\x80\xAF", FFFD + FFFD + FFFD},             // overlong three-byte form
      {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // surrogate
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // past U+10FFFF
      {"\xE2\x82", FFFD},                               // cut short at the end
      {"\xE2\x82"
       "A",
       FFFD + "A"},  // the breaking byte starts anew
      {"\xF0\x9F\x98"
       "x",
       FFFD + "x"},
      {"\xC2", FFFD},
      // The example of the Unicode standard's recommended practice.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d"},
      {"a\0b"s, "a\0b"s},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << testing::PrintToString(c.in);
}

// Kinds 1543 and 1544 split at each NUL: the first field is the folder, the rest are arguments,
// and 1544 also sets the lock flag. Kind 1542 reads only up to the first NUL and splits that part
// at each bar, so "/w|a|b\0ignored|c" gives folder "/w" with "a" and "b".
TEST(HandoffPayload, DecodesBothFormsAndIgnoresEveryOtherKind) {
  struct Case {
    std::uint32_t kind;
    std::string payload;
    std::optional<Handoff> expected;
  };
  // A separator at the end counts as one more empty argument: "/w\0" has one, "/w" has none.
  // Fields are split before their UTF-8 is repaired, so C3 and A9 on either side of a bar become
  // two replacements and never join into one character. A payload of exactly MAX_PAYLOAD bytes is
  // taken, one byte more is not.
  const std::vector<Case> cases = {
      {1543, "/home/u"s, Handoff{"/home/u", {}}},
      {1543, ""s, Handoff{"", {}}},
      {1543, "/w\0/usr/bin/veilora\0--flag"s, Handoff{"/w", {"/usr/bin/veilora", "--flag"}}},
      {1543, "/w\0"s, Handoff{"/w", {""}}},
      {1543, "/w\0\0a\0"s, Handoff{"/w", {"", "a", ""}}},
      {1543, "\0a|b"s, Handoff{"", {"a|b"}}},
      {1543, "/h\xFF\0a\xE2\x82"s, Handoff{"/h" + FFFD, {"a" + FFFD}}},
      {1542, "/w|a|b\0ignored|c"s, Handoff{"/w", {"a", "b"}}},
      {1542, "/w"s, Handoff{"/w", {}}},
      {1542, "a||"s, Handoff{"a", {"", ""}}},
      {1542, "\0x|y"s, Handoff{"", {}}},
      {1542, "\xC3|\xA9"s, Handoff{FFFD, {FFFD}}},
      {0, "/w\0a"s, std::nullopt},
      {1541, "/w"s, std::nullopt},
      {1545, "/w"s, std::nullopt},
      // a lock request: the same payload, and the request it carries
      {1544, "/w\0/usr/bin/veilora\0--lock"s, Handoff{"/w", {"/usr/bin/veilora", "--lock"}, true}},
      {1544, "/w"s, Handoff{"/w", {}, true}},
      {1544, std::string(MAX_PAYLOAD + 1, 'a'), std::nullopt},
      {1543, std::string(MAX_PAYLOAD, 'a'), Handoff{std::string(MAX_PAYLOAD, 'a'), {}}},
      {1543, std::string(MAX_PAYLOAD + 1, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_payload(c.kind, c.payload), c.expected)
        << c.kind << " " << testing::PrintToString(c.payload.substr(0, 40));
  }
}

TEST(HandoffPayload, EncoderWritesFolderThenNulAndEachArgumentAndRoundTrips) {
  const std::vector<std::string> args = {"/usr/bin/veilora", "", "two words", "bad\xC3"};
  const std::string payload = encode_payload("/home/ü", args);
  // NULs stand between the fields with none at the end, so the empty argument shows as two NULs in
  // a row. The encoder already repairs bad UTF-8, which is why decoding gives back the same text.
  EXPECT_EQ(payload, "/home/ü\0/usr/bin/veilora\0\0two words\0bad"s + FFFD);
  EXPECT_EQ(decode_payload(PAYLOAD_KIND, payload),
            (Handoff{"/home/ü", {"/usr/bin/veilora", "", "two words", "bad" + FFFD}}));
}

// The first big argument fits beside the folder and the program path, but two halves plus those
// would pass the limit. The short "last" after it is dropped as well, so what arrives is an
// unbroken start of the list.
TEST(HandoffPayload, EncoderLeavesOffArgumentsPastTheLimitSoTheHandoffIsStillTaken) {
  const std::string big(MAX_PAYLOAD / 2, 'x');
  const std::string payload = encode_payload("/w", {"/bin/veilora", big, big, "last"});
  EXPECT_LE(payload.size(), MAX_PAYLOAD);
  EXPECT_EQ(decode_payload(PAYLOAD_KIND, payload), (Handoff{"/w", {"/bin/veilora", big}}));
  // With a limit of 8 the ten-byte folder is left empty, and the argument still follows its NUL.
  EXPECT_EQ(encode_payload(std::string(10, 'f'), {"a"}, 8), "\0a"s);
}

TEST(HandoffFrame, HeaderIsKindAndLengthLittleEndian) {
  // Kind 1543 is 0x0607, so its low byte 07 comes first, then 06 and two zeros; the length 2
  // follows in the same way.
  EXPECT_EQ(encode_frame(PAYLOAD_KIND, "ab"), "\x07\x06\0\0\x02\0\0\0ab"s);
  // All eight bytes differ, so a swapped or misplaced byte would show.
  const FrameHeader header = decode_frame_header(encode_frame_header({0xA1B2C3D4u, 0x01020304u}));
  EXPECT_EQ(header.kind, 0xA1B2C3D4u);
  EXPECT_EQ(header.length, 0x01020304u);
}

}  // namespace
}  // namespace veilora::shell::handoff
