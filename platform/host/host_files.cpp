// Resolving DOS names on the host: the mount root, separators, matching
// components regardless of case or by their 8.3 reduction.
#include "platform/host/host_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

// The file type bits of what the path names (stat follows links), or 0 when
// nothing is there.
mode_t type_of(const std::string& path) {
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

bool exists(const std::string& path, bool want_directory = false) {
  const mode_t type = type_of(path);
  return want_directory ? type == S_IFDIR : type != 0;
}

// The path with one more component: after a slash unless it is empty or
// ends in one.
void append_component(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

std::string join(const std::string& dir, std::string_view component) {
  std::string path;
  path.reserve(dir.size() + 1 + component.size());
  path = dir;
  append_component(path, component);
  return path;
}

// f(component) for each component of the text, in order (empty ones, from
// separators side by side, are none).
template <typename F>
void for_each_component(std::string_view rest, F f) {
  size_t start = 0;
  for (size_t k = 0; k <= rest.size(); ++k) {
    if (k < rest.size() && !is_separator(rest[k])) continue;
    if (k > start) f(rest.substr(start, k - start));
    start = k + 1;
  }
}

std::vector<std::string> components_of(std::string_view rest) {
  std::vector<std::string> parts;
  for_each_component(rest, [&](std::string_view part) { parts.emplace_back(part); });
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

std::string joined(std::string base, const std::vector<std::string>& parts, size_t count) {
  for (size_t i = 0; i < count; ++i) append_component(base, parts[i]);
  return base;
}

// Walks the directories of `parts` (all of them, or all but the last) from
// `base`; the host path reached, or nothing. When they are all spelt as on
// disk, one look at the whole path settles it.
std::optional<std::string> walk(std::string base, const std::vector<std::string>& parts,
                                size_t count) {
  if (count == 0) return base;
  if (std::string literal = joined(base, parts, count); type_of(literal) == S_IFDIR) return literal;
  for (size_t i = 0; i < count; ++i) {
    std::optional<std::string> m = match_component(base, parts[i], true);
    if (!m) return std::nullopt;
    base = join(base, *m);
    if (!exists(base, true)) return std::nullopt;
  }
  return base;
}

// Where a name starts on the host, and its components; for a host path
// whose directory was walked to see that it exists, that directory.
struct Located {
  std::string base;  // "" for the current directory
  std::vector<std::string> parts;
  std::optional<std::string> directory;
};

Located locate(std::string_view name) {
  if (has_drive(name)) return {mount_root(), components_of(name.substr(2)), std::nullopt};
  Located l{"", components_of(name), std::nullopt};
  if (name.empty() || name[0] == '\\') {
    if (!name.empty()) l.base = mount_root();
  } else if (name[0] == '/') {
    // An ordinary host path when its directory exists here.
    if (!l.parts.empty()) l.directory = walk("/", l.parts, l.parts.size() - 1);
    l.base = l.parts.empty() || l.directory ? "/" : mount_root();
  }
  return l;
}

// The directory that holds the last component: the one walked already, or
// walked now.
std::optional<std::string> directory_of(const Located& l) {
  if (l.directory) return l.directory;
  return walk(l.base, l.parts, l.parts.size() - 1);
}

// An existing file or directory of that name: its host path and type.
struct Found {
  std::string path;
  mode_t type;
};

// The host path of the name when every component is spelt as on disk: from
// the host's root for a name that starts with "/" (its directory then exists
// here), else from where the name starts. Nothing for a name of no
// components.
std::optional<std::string> literal_path(std::string_view name) {
  std::string path;
  std::string_view rest = name;
  if (!name.empty() && name[0] == '/') {
    path = "/";
  } else if (has_drive(name)) {
    path = mount_root();
    rest = name.substr(2);
  } else if (!name.empty() && name[0] == '\\') {
    path = mount_root();
  }
  path.reserve(path.size() + 1 + rest.size());
  bool any = false;
  for_each_component(rest, [&](std::string_view part) {
    append_component(path, part);
    any = true;
  });
  if (!any) return std::nullopt;
  return path;
}

std::optional<Found> find(std::string_view name) {
  // A name whose every component is spelt as on disk is settled by one look
  // at the whole path.
  const bool from_host_root = !name.empty() && name[0] == '/';
  if (from_host_root) {
    if (std::optional<std::string> literal = literal_path(name))
      if (mode_t type = type_of(*literal)) return Found{std::move(*literal), type};
  }
  Located l = locate(name);
  if (l.parts.empty()) {
    if (l.base.empty()) return std::nullopt;
    return Found{l.base, type_of(l.base)};
  }
  if (!from_host_root || l.base != "/") {  // else looked at above
    std::string literal = joined(l.base, l.parts, l.parts.size());
    if (mode_t type = type_of(literal)) return Found{literal, type};
  }
  std::optional<std::string> dir = directory_of(l);
  if (!dir) return std::nullopt;
  std::optional<std::string> last = match_component(*dir, l.parts.back(), true);
  if (!last) return std::nullopt;
  std::string path = join(*dir, *last);
  const mode_t type = type_of(path);
  return Found{std::move(path), type};
}

std::string stdio_mode(const char* mode) {
  std::string m;
  for (const char* p = mode; *p != 0; ++p)
    if (*p != 't') m += *p;
  return m;
}

}  // namespace

std::string short_component(std::string_view component) {
  std::string out;
  append_short_component(out, component);
  return out;
}

void append_short_component(std::string& out, std::string_view component) {
  size_t dot = component.find('.');
  out.append(component.substr(0, std::min<size_t>(dot, 8)));
  if (dot != std::string_view::npos) {
    out += '.';
    out.append(component.substr(dot + 1, 3));
  }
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
  std::optional<Found> f = find(name);
  if (!f) return std::nullopt;
  return f->path;
}

std::optional<std::string> path_for_writing(std::string_view name) {
  Located l = locate(name);
  if (l.parts.empty()) return std::nullopt;
  std::optional<std::string> dir = directory_of(l);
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
    // A name spelt as on disk opens at once; one that is not there so is
    // looked up.
    if (std::optional<std::string> literal = literal_path(name)) {
      if (std::FILE* f = std::fopen(literal->c_str(), stdio_mode(mode).c_str())) {
        struct stat st;
        if (::fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode)) return f;
        std::fclose(f);
        return nullptr;  // a directory reads as nothing
      }
      if (errno != ENOENT && errno != ENOTDIR) return nullptr;
    }
    std::optional<Found> f = find(name);
    if (!f || f->type == S_IFDIR) return nullptr;  // a directory reads as nothing
    path = std::move(f->path);
  } else {
    path = path_for_writing(name);
  }
  if (!path) return nullptr;
  return std::fopen(path->c_str(), stdio_mode(mode).c_str());
}

bool is_readable_file(std::string_view name) {
  std::optional<Found> f = find(name);
  return f && f->type != S_IFDIR && ::access(f->path.c_str(), R_OK) == 0;
}

}  // namespace sv::host
