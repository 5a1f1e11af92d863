// Short reads against the standard library's checked iterators: an iterator
// formed past the end of the buffer aborts this program, where the normal
// build would go on quietly with undefined behaviour. Built with
// _GLIBCXX_DEBUG together with its own copy of the reader, so the library's
// checked containers never meet unchecked ones.

#include <cstdio>
#include <initializer_list>

#include "net/byte_stream.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  struct Case {
    const char* what;
    net::bytes data;
    net::bytes expected;
  };
  const Case cases[] = {
      {"empty buffer", {}, {}},
      {"one byte of the length", {5}, {}},
      {"length only", {2, 0}, {}},
      {"length runs past the data", {4, 0, 'a', 'b'}, {'a', 'b'}},
      {"exact", {2, 0, 'a', 'b'}, {'a', 'b'}},
  };
  for (const Case& c : cases) {
    net::byte_stream s(c.data);
    expect(s.get_counted() == c.expected, c.what);
    // A second read from a stream already read past its end.
    expect(s.get_counted().empty(), c.what);
    expect(s.get_rest().empty(), c.what);
  }
  // Past the end by a skip, then a counted read and an item.
  net::byte_stream skipped(net::bytes{1, 2, 3});
  skipped.skip(10);
  expect(skipped.get_counted().empty(), "after a skip past the end");
  expect(skipped.get_item().value.empty(), "item after a skip past the end");
  // Counted values inside items.
  expect(net::item_counted(net::bytes{9}).empty(), "counted item of one byte");
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
