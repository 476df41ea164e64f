// svpm's copy of a request: each field is read from the segment once, so a
// sender that rewrites the count between the copy's reads changes nothing
// that was checked; a request whose bytes are not all there, or that names
// more boundaries than the segment holds, is not copied.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pmclient/svpm.h"

namespace sv::pm::test {
namespace {

struct Segment {
  std::vector<std::uint8_t> bytes;
  explicit Segment(std::size_t arguments) : bytes(request_offset::arguments + 2 * arguments, 0) {}
  RequestSegment view() {
    return RequestSegment(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
};

// Before the second read: rewrites the count, or answers that the bytes
// are gone.
struct Meddler {
  Segment* segment;
  bool cut = false;
  std::uint16_t count = 0;
  int reads = 0;
};
bool meddle(void* context, std::size_t, std::size_t) {
  Meddler& m = *static_cast<Meddler*>(context);
  if (++m.reads != 2) return true;
  if (m.cut) return false;
  RequestSegment(m.segment->bytes.data(), static_cast<std::uint32_t>(m.segment->bytes.size()))
      .set_argument(2, m.count);
  return true;
}

TEST(CopyRequest, EachFieldIsReadOnceAndChecked) {
  struct Case {
    const char* what;
    std::size_t room;                    // argument words in the segment
    std::vector<std::uint16_t> request;  // code, then arguments
    bool copied;
    std::size_t arguments;  // how many the copy holds
  };
  const Case cases[] = {
      {"an open", 4, {REQ_OPEN, 40, 30}, true, 2},
      {"a blank rectangle", 4, {REQ_BLANK_RECT, 1, 2, 3, 4}, true, 4},
      {"a paint row", 8, {REQ_PAINT_ROW, 5, 1, 3, 0, 4, 8, 12}, true, 7},
      {"a paint row with n = 0 takes b0 and b1", 5, {REQ_PAINT_ROW, 5, 1, 0, 2, 9}, true, 5},
      {"a paint row one boundary short of its segment",
       6,
       {REQ_PAINT_ROW, 5, 1, 3, 0, 4, 8},
       false,
       0},
      {"a close", 4, {REQ_CLOSE}, true, 0},
      {"an unknown code, copied without arguments", 4, {9, 1, 2}, true, 0},
      {"a segment shorter than a request's fixed part", 3, {REQ_BLANK_RECT, 1, 2, 3}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Segment s(c.room);
    RequestSegment view = s.view();
    for (std::size_t i = 0; i < c.request.size() && i <= c.room; ++i)
      i == 0 ? view.set_code(c.request[0]) : view.set_argument(i - 1, c.request[i]);
    RequestCopy copy;
    ASSERT_EQ(copy_request(view, copy), c.copied);
    if (!c.copied) continue;
    EXPECT_EQ(copy.code, c.request[0]);
    ASSERT_EQ(copy.arguments.size(), c.arguments);
    for (std::size_t i = 0; i < c.arguments; ++i) EXPECT_EQ(copy.arguments[i], c.request[i + 1]);
  }
}

TEST(CopyRequest, ASenderThatMeddlesBetweenTheReadsChangesNothingChecked) {
  Segment s(8);
  RequestSegment view = s.view();
  view.set_code(REQ_PAINT_ROW);
  const std::uint16_t row[] = {5, 1, 2, 0, 4, 8};
  for (std::size_t i = 0; i < 6; ++i) view.set_argument(i, row[i]);

  // The count grows to 30000 after it was read: the copy keeps n = 2 and
  // its three boundaries.
  Meddler grow{&s, false, 30000};
  view.set_read_hook(meddle, &grow);
  RequestCopy copy;
  ASSERT_TRUE(copy_request(view, copy));
  EXPECT_EQ(copy.argument(2), 2);
  EXPECT_EQ(copy.arguments, (std::vector<std::uint16_t>{5, 1, 2, 0, 4, 8}));
  EXPECT_EQ(view.argument(2), 30000);  // the segment itself did change

  // The boundaries are gone (the segment was shrunk) by the second read.
  view.set_argument(2, 2);
  Meddler cut{&s, true};
  view.set_read_hook(meddle, &cut);
  EXPECT_FALSE(copy_request(view, copy));
}

}  // namespace
}  // namespace sv::pm::test
