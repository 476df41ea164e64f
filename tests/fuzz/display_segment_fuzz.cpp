// Fuzz target for the display client's side of the request segment: any
// bytes become a window size and a run of requests (blank rectangles and
// paint rows with any arguments, in segments cut as short as the request
// allows) mixed with window sizes, scrolls and repaints, carried out by the
// client window procedure in a headless window of this process. Each
// request is copied out of its segment as the receiving thread copies it,
// while a hostile sender may change the count or the boundaries between the
// copy's reads, or cut the segment short under them. A request that cannot
// be copied whole is refused as the receiving thread refuses it; everything
// else must draw, clip and scroll without a fault.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/os2/window_system.h"
#include "pmclient/svpm.h"

namespace {

using namespace sv::pm;
using namespace sv::os2;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
};

// A segment holding one request of `arguments` words, no larger than it.
struct Segment {
  std::vector<uint8_t> bytes;
  explicit Segment(size_t arguments) : bytes(request_offset::arguments + 2 * arguments, 0) {}
  RequestSegment view() { return RequestSegment(bytes.data(), static_cast<uint32_t>(bytes.size())); }
};

// The hostile sender: before the copy's second read it rewrites the count
// (racing the check), rewrites a boundary, or has cut the segment short.
struct Sender {
  Segment* segment;
  unsigned mode;
  uint16_t value;
  int reads = 0;
};

bool meddle(void* context, size_t, size_t) {
  Sender& s = *static_cast<Sender*>(context);
  if (++s.reads != 2) return true;
  uint8_t* b = s.segment->bytes.data();
  switch (s.mode) {
    case 1:  // the count
      b[request_offset::arguments + 4] = static_cast<uint8_t>(s.value);
      b[request_offset::arguments + 5] = static_cast<uint8_t>(s.value >> 8);
      return true;
    case 2:  // the last boundary
      b[s.segment->bytes.size() - 2] = static_cast<uint8_t>(s.value);
      return true;
    case 3:  // gone
      return false;
    default:
      return true;
  }
}

// Copies the request out as svpm does and has it drawn, or refuses it.
void send_request(ProcessValues& process, WindowHandle client, Segment& segment, uint32_t message,
                  Sender& sender) {
  RequestSegment view = segment.view();
  view.set_read_hook(meddle, &sender);
  process.segment = view;
  if (copy_request(view, process.request)) Win16SendMsg(client, message, 0, 0);
}

void carry_out(ProcessValues& process, WindowHandle client, Reader& in) {
  for (int requests = 0; in.more() && requests < 64; ++requests) {
    switch (in.byte() % 6) {
      case 0: {  // blank rectangle
        Segment s(4);
        RequestSegment view = s.view();
        view.set_code(REQ_BLANK_RECT);
        for (size_t i = 0; i < 4; ++i) view.set_argument(i, in.word());
        Sender sender{&s, 0, 0};
        send_request(process, client, s, UM_BLANK_RECT, sender);
        break;
      }
      case 1: {  // paint row
        uint16_t row = in.word(), colour = in.word();
        uint16_t n = in.byte() % 48;
        // Sometimes a segment one word short of the boundaries it names,
        // sometimes a sender that meddles while the request is copied.
        const uint8_t shape = in.byte();
        size_t room = 3 + (n > 0 ? n : 1) + 1 - (shape % 2);
        Segment s(room);
        RequestSegment view = s.view();
        view.set_code(REQ_PAINT_ROW);
        view.set_argument(0, row);
        view.set_argument(1, colour);
        view.set_argument(2, n);
        for (size_t i = 3; i < room; ++i) view.set_argument(i, in.word());
        Sender sender{&s, (shape >> 1) % 4u, static_cast<uint16_t>(n + 1 + (shape >> 3))};
        send_request(process, client, s, UM_PAINT_ROW, sender);
        break;
      }
      case 2: {  // the user resizes the window
        uint16_t width = in.word() % 600, height = in.word() % 600;
        Win16SendMsg(client, WM_SIZE, 0, make_param(width, height));
        break;
      }
      case 3: {  // a scroll command
        bool vertical = (in.byte() & 1) != 0;
        uint16_t command = in.byte() % 8, position = in.word();
        Win16SendMsg(client, vertical ? WM_VSCROLL : WM_HSCROLL,
                     make_param(vertical ? frame_id_vertical_scroll : frame_id_horizontal_scroll, 0),
                     make_param(position, command));
        break;
      }
      case 4: {  // a key
        uint16_t flags = in.byte(), vkey = in.byte() % 24;
        Win16SendMsg(client, WM_CHAR, make_param(flags, 1), make_param(0, vkey));
        break;
      }
      default:
        Win16SendMsg(client, WM_PAINT, 0, 0);
        break;
    }
  }
  // Whatever the requests posted to the queue is dropped with the window.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    setenv("SVPM_HEADLESS", "1", 1);
    setenv("SVPM_DESKTOP", "640x480", 1);
    unsetenv("SVPM_PNG");
    return true;
  }();
  (void)ready;
  Reader in{data, size};
  ProcessValues process;
  process.bitmap_width = static_cast<uint16_t>(1 + in.byte() % 300);
  process.bitmap_height = static_cast<uint16_t>(1 + in.byte() % 300);
  process.version_1_2 = (in.byte() & 1) != 0;
  process.anchor = Win16Initialize(0);
  QueueHandle queue = Win16CreateMsgQueue(process.anchor, 0);
  Win16RegisterClass(process.anchor, client_class_name, CLIENTWNDPROC, class_size_redraw, 4);
  std::uint32_t flags =
      frame_title_bar | frame_sizing_border | frame_vertical_scroll | frame_horizontal_scroll;
  WindowHandle client = 0;
  WindowHandle frame = Win16CreateStdWindow(desktop_window, style_visible, &flags,
                                            client_class_name, "", 0, 0, 1, &client, &process);
  if (frame != 0) {
    process.frame = frame;
    carry_out(process, client, in);
    Win16DestroyWindow(frame);
  }
  Win16DestroyMsgQueue(queue);
  Win16Terminate(process.anchor);
  return 0;
}
