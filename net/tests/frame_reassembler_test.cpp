/*
 * Tests frame_reassembler, which takes a byte stream in arbitrary pieces through feed. It calls
 * back once per complete frame, where a frame is a four-byte little-endian length followed by that
 * many body bytes. buffered reports the bytes held for an unfinished frame. A constructor limit
 * makes larger bodies be skipped as they stream by instead of stored, with skipping non-zero while
 * such a body is still passing.
 */
#include "net/frame_reassembler.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Pieces cut through headers and bodies alike. A frame whose length never fully arrives leaves its
// 4 header and 3 body bytes buffered, 7 in all. Two trailing header bytes stay buffered as 2.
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

TEST(FrameReassembler, OversizedBodiesAreSkippedWithoutBuffering) {
  const std::size_t limit = 16;
  const std::string big(40, 'x');
  const std::string stream = frame_body("ok") + frame_body(big) + frame_body("after");
  for (std::size_t piece : {1u, 3u, 7u, 64u}) {
    SCOPED_TRACE(piece);
    frame_reassembler r(limit);
    std::vector<std::string> got;
    std::size_t most_buffered = 0;
    for (std::size_t pos = 0; pos < stream.size(); pos += piece) {
      const std::string chunk = stream.substr(pos, piece);
      r.feed(chunk.data(), chunk.size(), [&](std::string_view body) { got.emplace_back(body); });
      most_buffered = std::max(most_buffered, r.buffered());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"ok", "after"}));
    // With a limit of 16, the buffer should never hold more than one allowed body, its 4-byte
    // header and one piece, however the 40-byte body is cut.
    EXPECT_LE(most_buffered, limit + 4 + piece);
    EXPECT_EQ(r.skipping(), 0u);
  }
  // A forged length of about 1.2 GB costs nothing while its bytes stream by.
  frame_reassembler r(20971520);
  // GGGG read as a length lies far above the 20 MB limit. The following 4 MB of filler is counted
  // off rather than stored, and no body is ever delivered.
  r.feed("GGGG", 4, [](std::string_view) { FAIL(); });
  const std::string filler(65536, 'G');
  for (int i = 0; i < 64; ++i) r.feed(filler.data(), filler.size(), [](std::string_view) { FAIL(); });
  EXPECT_EQ(r.buffered(), 0u);
  EXPECT_GT(r.skipping(), 0u);
}

TEST(FrameReassembler, FrameHeaderIsLittleEndianLength) {
  EXPECT_EQ(frame_body("ab"), std::string("\x02\x00\x00\x00"
                                          "ab",
                                          6));
}

}  // namespace
}  // namespace net
