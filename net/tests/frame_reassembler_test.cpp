#include "net/frame_reassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> bodies;
  std::size_t left_buffered;
};

TEST(FrameReassembler, CutsBodiesAcrossAnyPieceBoundaries) {
  const std::string a = frame_body("first"), b = frame_body("second");
  const std::string both = a + b;
  const std::vector<Case> cases = {
      {"two frames in one piece", {both}, {"first", "second"}, 0},
      {"one frame over three pieces", {a.substr(0, 2), a.substr(2, 4), a.substr(6)}, {"first"}, 0},
      {"header split, then rest and next frame", {a.substr(0, 3), a.substr(3) + b}, {"first", "second"}, 0},
      {"empty body", {frame_body("")}, {""}, 0},
      {"announces more than ever arrives", {std::string("\xff\xff\x00\x00", 4) + "abc"}, {}, 7},
      {"trailing partial header", {a + std::string("\x05\x00", 2)}, {"first"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_reassembler r;
    std::vector<std::string> got;
    for (const std::string& piece : c.pieces) {
      r.feed(piece.data(), piece.size(), [&](std::string_view body) { got.emplace_back(body); });
    }
    EXPECT_EQ(got, c.bodies);
    EXPECT_EQ(r.buffered(), c.left_buffered);
  }
}

TEST(FrameReassembler, FrameHeaderIsLittleEndianLength) {
  EXPECT_EQ(frame_body("ab"), std::string("\x02\x00\x00\x00"
                                          "ab",
                                          6));
}

}  // namespace
}  // namespace net
