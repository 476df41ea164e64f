// The file-name rules of the run time: 8.3 reduction, devices, extensions,
// merging with a default, upper-casing, full paths, directory-list search.
#include "platform/dos/file_names.h"

#include <cctype>
#include <cstdlib>

#include "platform/dos/runtime.h"
#include "platform/host/host_files.h"

namespace sv::dos {
namespace {

// Takes file names apart and rebuilds them as text, with slash and backslash both accepted as
// separators. Extension handling rests on the last dot and on what follows it, and
// add_default_extension also asks device_of, so that a device name stays bare. The searches funnel
// into one loop that builds a candidate for each directory and lets a callback accept it; the
// simpler forms supply the list or the callback. The functions share no changing state, so they
// can be called in any order.
bool is_separator(char c) { return c == '/' || c == '\\'; }
bool ends_component(char c) { return is_separator(c) || c == ' '; }

// The upper-case forms of the accented letters of the US code page, from
// code 128 on (0 where the character has none).
constexpr unsigned char upper_from_128[] = {
    0, 0x9A, 0x90, 0, 0x8E, 0, 0x8F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0,  // 80-8F
    0, 0x92, 0,    0, 0x99, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // 90-9F
    0, 0,    0,    0, 0xA5,                                         // A0-A4
};

}  // namespace

std::string reduce_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  // The drive is copied apart because a colon does not end a component: left in, it would count
  // towards the first name part. The cast matters since isalpha is undefined for negative char
  // values.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    out.append(name.substr(0, 2));
    i = 2;
  }
  while (i < name.size() && name[i] != ' ') {
    if (is_separator(name[i])) {
      out += name[i++];
      continue;
    }
    // name[i] is neither a separator nor a blank here, so end moves at least one place and the
    // outer loop cannot stall.
    size_t end = i;
    while (end < name.size() && !ends_component(name[end])) ++end;
    host::append_short_component(out, name.substr(i, end - i));
    i = end;
  }
  if (out.size() > name_capacity - 1) out.resize(name_capacity - 1);
  return out;
}

std::string_view file_part(std::string_view name) {
  size_t last = name.find_last_of("/:\\");
  return last == std::string_view::npos ? name : name.substr(last + 1);
}

Device device_of(std::string_view name) {
  // Only a leading drive is removed: the colon after a device name stays.
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    name.remove_prefix(2);
  size_t dir = name.find_last_of("/\\");
  const std::string_view part = dir == std::string_view::npos ? name : name.substr(dir + 1);
  // No device name has more than four letters, and one ":" or "." may follow.
  if (part.size() > 5) return Device::None;
  std::string f(part);
  to_upper(f);
  for (std::string_view d : device_names) {
    // Matching a prefix is not enough: "CONFIG" passes this test for "CON" but leaves "FIG", which
    // the check of the rest rejects.
    if (f.compare(0, d.size(), d) != 0) continue;
    std::string_view rest = std::string_view(f).substr(d.size());
    if (!(rest.empty() || rest == ":" || rest == ".")) continue;
    if (d == "NUL") return Device::Null;
    if (d == "CON") return Device::Console;
    if (d == "PRN" || d.substr(0, 3) == "LPT") return Device::Printer;
    // What is left at this point is AUX and COM1 to COM4.
    return Device::Auxiliary;
  }
  return Device::None;
}

bool has_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // In "a.b\c" the last dot belongs to a directory, so there is no extension. A closing dot, as in
  // "name.", does count as one.
  return dot != std::string_view::npos && name.find_first_of("/\\", dot) == std::string_view::npos;
}

std::string add_default_extension(std::string_view name, std::string_view ext,
                                  std::size_t capacity) {
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  std::string out(name);
  if (has_extension(name) || is_device_name(name)) return out;
  // The two ones stand for the dot and the terminating 0. With capacity 129 and "tex", a name of
  // 124 characters still fits; one of 125 comes back unchanged, with no other sign to the caller.
  if (name.size() + 1 + ext.size() + 1 > capacity) return out;
  out += '.';
  out += ext;
  return out;
}

std::string remove_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  if (name.find_first_of("/\\", dot) != std::string_view::npos) return std::string(name);
  if (!file_part(name).empty() && file_part(name)[0] == '.') return std::string(name);
  return std::string(name.substr(0, dot));
}

// Slashes count with colons and backslashes here, so that host directories
// ("/tmp/out/") merge as DOS ones do.
std::string merge_with_default(std::string_view answer, std::string_view default_name) {
  size_t last = answer.find_last_of("/:\\");
  // An empty answer has no separator and so is returned empty, not replaced by the default.
  if (last == std::string_view::npos || last + 1 != answer.size()) return std::string(answer);
  return std::string(answer) + std::string(file_part(default_name));
}

char upper_char(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  // The test against 128 comes first because the subtraction is unsigned and would wrap for
  // smaller codes. For example, 0x87 reads entry 7 and gives 0x80.
  if (u >= 128 && std::size_t{u} - 128 < sizeof upper_from_128 && upper_from_128[u - 128] != 0)
    return static_cast<char>(upper_from_128[u - 128]);
  return c;
}

void to_upper(std::string& text) {
  for (char& c : text) c = upper_char(c);
}

bool full_path_name(std::string& output, std::string_view name, std::size_t size) {
  // Cleared before name is read, so name must not be a view of output itself.
  output.clear();
  std::optional<std::string> path = host::absolute_path(name.substr(0, name.find(' ')));
  if (!path || path->size() >= size) return false;
  output = *path;
  return true;
}

std::optional<std::string> search_directories(std::string_view list, std::string_view name) {
  return search_directories(list, name, [](const std::string& c) { return file_readable(c); });
}

std::optional<std::string> search_directories(std::string_view list, std::string_view name,
                                              const std::function<bool(const std::string&)>& take) {
  if (name.empty()) return std::nullopt;
  while (!list.empty()) {
    size_t semi = list.find(';');
    std::string_view dir = list.substr(0, semi);
    list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
    // Empty entries, as in "a;;b", are skipped and do not stand for the current directory.
    if (dir.empty()) continue;
    std::string candidate(dir);
    char last = dir.back();
    // After a bare "c:" nothing is inserted, since a separator would turn a drive-relative name
    // into one at the root. Otherwise "/tex/fonts" gets a slash, while "c:\tex" and plain "fonts"
    // get a backslash.
    if (last != '/' && last != '\\' && last != ':')
      candidate +=
          (dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos)
              ? '/'
              : '\\';
    candidate += name;
    if (take(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> search_directory_list(const char* variable, std::string_view name) {
  const char* list = std::getenv(variable);
  // A string_view must not be built from a null pointer, so an unset variable is caught here.
  if (list == nullptr) return std::nullopt;
  return search_directories(list, name);
}

}  // namespace sv::dos
