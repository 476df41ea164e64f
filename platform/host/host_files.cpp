// Resolving DOS names on the host: the mount root, separators, matching
// components regardless of case or by their 8.3 reduction.
#include "platform/host/host_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#ifndef SV_DATA_SUBDIR
#define SV_DATA_SUBDIR "share/scrivelle"
#endif

namespace sv::host {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool exists(const std::string& path, bool want_directory = false) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return !want_directory || S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

std::vector<std::string> components_of(std::string_view rest) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (is_separator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `dir` that `component` names: the entry spelt so; else one
// equal regardless of case (the first in byte order when several are); else,
// when the component is itself in 8.3 form, the only entry whose own 8.3
// form it is.
std::optional<std::string> match_component(const std::string& dir, const std::string& component,
                                           bool allow_short_form) {
  if (component == "." || component == "..") return component;
  if (exists(join(dir, component))) return component;
  std::vector<std::string> entries = directory_entries(dir);
  std::optional<std::string> best;
  for (const std::string& e : entries)
    if (same_ignoring_case(e, component) && (!best || e < *best)) best = e;
  if (best || !allow_short_form || short_component(component) != component) return best;
  int found = 0;
  for (const std::string& e : entries) {
    if (same_ignoring_case(short_component(e), component)) {
      best = e;
      ++found;
    }
  }
  if (found == 1) return best;
  return std::nullopt;
}

// Walks the directories of `parts` (all of them, or all but the last) from
// `base`; the host path reached, or nothing.
std::optional<std::string> walk(std::string base, const std::vector<std::string>& parts,
                                size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::optional<std::string> m = match_component(base, parts[i], true);
    if (!m) return std::nullopt;
    base = join(base, *m);
    if (!exists(base, true)) return std::nullopt;
  }
  return base;
}

// Where a name starts on the host, and its components.
struct Located {
  std::string base;  // "" for the current directory
  std::vector<std::string> parts;
};

Located locate(std::string_view name) {
  if (has_drive(name)) return {mount_root(), components_of(name.substr(2))};
  Located l{"", components_of(name)};
  if (name.empty() || name[0] == '\\') {
    if (!name.empty()) l.base = mount_root();
  } else if (name[0] == '/') {
    // An ordinary host path when its directory exists here.
    bool host = l.parts.empty() || walk("/", l.parts, l.parts.size() - 1).has_value();
    l.base = host ? "/" : mount_root();
  }
  return l;
}

std::string stdio_mode(const char* mode) {
  std::string m;
  for (const char* p = mode; *p != 0; ++p)
    if (*p != 't') m += *p;
  return m;
}

}  // namespace

std::string short_component(std::string_view component) {
  size_t dot = component.find('.');
  std::string out(component.substr(0, std::min<size_t>(dot, 8)));
  if (dot != std::string_view::npos) {
    out += '.';
    out += component.substr(dot + 1, 3);
  }
  return out;
}

std::string mount_root() {
  if (const char* root = std::getenv("SVROOT"); root != nullptr && *root != 0) return root;
  // The program does not move while it runs: its installation is found once.
  static const std::string installed = [] {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string(SV_DATA_SUBDIR);
    return (exe.parent_path().parent_path() / SV_DATA_SUBDIR).lexically_normal().string();
  }();
  return installed;
}

std::optional<std::string> find_existing(std::string_view name) {
  Located l = locate(name);
  if (l.parts.empty()) {
    if (l.base.empty()) return std::nullopt;
    return l.base;
  }
  // Every component spelt exactly so is the first match of each, and then
  // one look at the whole path settles it.
  std::string literal = l.base;
  for (const std::string& part : l.parts) literal = join(literal, part);
  if (exists(literal)) return literal;
  std::optional<std::string> dir = walk(l.base, l.parts, l.parts.size() - 1);
  if (!dir) return std::nullopt;
  std::optional<std::string> last = match_component(*dir, l.parts.back(), true);
  if (!last) return std::nullopt;
  return join(*dir, *last);
}

std::optional<std::string> path_for_writing(std::string_view name) {
  Located l = locate(name);
  if (l.parts.empty()) return std::nullopt;
  std::optional<std::string> dir = walk(l.base, l.parts, l.parts.size() - 1);
  if (!dir) return std::nullopt;
  std::optional<std::string> last = match_component(*dir, l.parts.back(), false);
  return join(*dir, last ? *last : l.parts.back());
}

std::optional<std::string> absolute_path(std::string_view name) {
  std::optional<std::string> p = find_existing(name);
  if (!p) p = path_for_writing(name);
  if (!p) return std::nullopt;
  std::error_code ec;
  std::filesystem::path a = std::filesystem::absolute(*p, ec);
  if (ec) return std::nullopt;
  return a.lexically_normal().string();
}

std::FILE* open_file(std::string_view name, const char* mode) {
  std::optional<std::string> path;
  if (mode[0] == 'r') {
    path = find_existing(name);
    if (path && exists(*path, true)) return nullptr;  // a directory reads as nothing
  } else {
    path = path_for_writing(name);
  }
  if (!path) return nullptr;
  return std::fopen(path->c_str(), stdio_mode(mode).c_str());
}

bool is_readable_file(std::string_view name) {
  std::optional<std::string> path = find_existing(name);
  if (!path || exists(*path, true)) return false;
  return ::access(path->c_str(), R_OK) == 0;
}

}  // namespace sv::host
