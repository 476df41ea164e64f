// svpm's start-up and end: the command line, attaching to the segment and
// reading the opening request, the window and its message loop, and the
// exit routine that tells the sender, through the end semaphore, that the
// program has ended, however it ends.
#include <cstring>

#include "pmclient/svpm.h"

namespace sv::pm {

using namespace os2;

namespace {

// The exit routine takes no argument, so the process's values are reached
// from here; run_svpm sets this once.
ProcessValues* the_process = nullptr;

void exit_routine(std::uint16_t) {
  if (the_process && the_process->segment.attached()) Dos16SemClear(the_process->segment.end_sem());
  Dos16ExitList(exit_list_done, nullptr);
}

void beep(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> tones) {
  for (auto [hz, ms] : tones) Dos16Beep(hz, ms);
}

// Attaches to the named segment; false when there is none, or one too small
// to hold a request.
bool attach(const char* name, RequestSegment& segment) {
  void* base = nullptr;
  std::uint32_t size = 0;
  if (Dos16GetShrSeg(name, &base) != api_ok) return false;
  if (Dos16SizeSeg(base, &size) != api_ok || size < least_segment_size) {
    Dos16FreeSeg(base);
    return false;
  }
  segment = RequestSegment(base, size);
  return true;
}

// With a segment: the first request must open the bitmap. A sender that
// goes before sending it fails the first wait.
int read_opening_request(ProcessValues& p) {
  Dos16ExitList(exit_list_add, exit_routine);
  p.sender_process = parent_process_id();
  Dos16SemClear(p.segment.done_sem());
  if (wait_for_request(p) != api_ok) {
    beep({{880, 200}, {1109, 200}, {880, 200}});
    return exit_bad_first_request;
  }
  if (!copy_request(p.segment, p.request) || p.request.code != REQ_OPEN) {
    beep({{1760, 300}, {880, 300}});
    return exit_bad_first_request;
  }
  p.bitmap_width = p.request.argument(0);
  p.bitmap_height = p.request.argument(1);
  Dos16SemClear(p.segment.done_sem());
  return exit_normal;
}

}  // namespace

int run_svpm(int argc, char** argv) {
  static ProcessValues process;
  ProcessValues& p = process;
  the_process = &p;
  Dos16SetPrty(priority_scope_process, priority_class_regular, 0, 0);

  int next = 1;
  while (next < argc && std::strcmp(argv[next], "-d") == 0) {
    p.test_mode = true;
    ++next;
  }
  if (argc - next != 1 || std::strncmp(argv[next], "-p", 2) != 0) {
    beep({{440, 300}, {554, 300}});
    return exit_bad_start;
  }
  // The name is the first argument less its first two characters: after
  // "-d" options that is the empty name, which attaches to nothing.
  if (!attach(argv[1] + 2, p.segment)) {
    beep({{440, 300}, {349, 300}});
    if (!p.test_mode) return exit_bad_start;
  } else if (int status = read_opening_request(p); status != exit_normal) {
    return status;
  }

  Dos16SemSet(&p.start_sem);
  RunTimeVersion version = run_time_version();
  p.version_1_2 = version.major * 100 + version.minor >= 1020;
  bind_svpm_resources();
  p.anchor = Win16Initialize(0);
  QueueHandle queue = Win16CreateMsgQueue(p.anchor, 0);
  Win16RegisterClass(p.anchor, client_class_name, CLIENTWNDPROC, class_size_redraw, 4);
  std::uint32_t flags = frame_title_bar | frame_system_menu | frame_sizing_border |
                        frame_minimize_button | frame_maximize_button | frame_vertical_scroll |
                        frame_horizontal_scroll | frame_task_list;
  static_assert((frame_title_bar | frame_system_menu | frame_sizing_border | frame_minimize_button |
                 frame_maximize_button | frame_vertical_scroll | frame_horizontal_scroll |
                 frame_task_list) == 0x08FB);
  p.frame = Win16CreateStdWindow(desktop_window, style_visible, &flags, client_class_name, "", 0, 0,
                                 1, nullptr, &p);
  if (!p.frame) {
    // No window (the client's data could not be made): nothing can be shown.
    Win16DestroyMsgQueue(queue);
    Win16Terminate(p.anchor);
    return exit_bad_first_request;
  }
  PointerHandle icon = Win16LoadPointer(desktop_window, 0, p.version_1_2 ? 3 : 2);
  Win16SendMsg(p.frame, WM_SETICON, icon, 0);

  begin_thread(receive_requests, 8192, &p);
  QueueMessage message;
  while (Win16GetMsg(p.anchor, &message, 0, 0, 0)) Win16DispatchMsg(p.anchor, &message);
  Win16DestroyWindow(p.frame);
  Win16DestroyMsgQueue(queue);
  Win16Terminate(p.anchor);
  return exit_normal;
}

}  // namespace sv::pm
