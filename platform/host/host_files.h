// DOS names on the host's file system: where a name of the system lands on
// this machine. Backslashes and slashes separate components; components
// match existing entries without regard to case, and a component that is an
// 8.3 reduction finds the one entry whose own reduction it is. Names with a
// drive letter or a leading separator resolve under the mount root (the
// installation's share/scrivelle, or SVROOT); a leading "/" whose directory
// exists on the host is an ordinary host path; other names are relative to
// the current directory.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace sv::host {

// The 8.3 form of one component: at most 8 characters before the first dot,
// at most 3 after it.
std::string short_component(std::string_view component);
// The same, appended to `out`.
void append_short_component(std::string& out, std::string_view component);

// The directory that drive letters and leading backslashes stand for: SVROOT
// when it is set and not empty, else <directory of the program>/../share/scrivelle.
std::string mount_root();

// The host path of an existing file or directory of that name, or nothing.
std::optional<std::string> find_existing(std::string_view name);
// The host path to write the name to: an existing file matching its last
// component (regardless of case) is reused, else the last component is taken
// as given in an existing directory. Nothing when the directory does not
// exist.
std::optional<std::string> path_for_writing(std::string_view name);
// The host path the name stands for, for reading when it exists, else for
// writing; made absolute.
std::optional<std::string> absolute_path(std::string_view name);

// fopen of the host path the name stands for ("r..." modes look the name up,
// "w..." and "a..." modes create it). nullptr when it fails.
std::FILE* open_file(std::string_view name, const char* mode);
// An existing regular file that may be read.
bool is_readable_file(std::string_view name);

}  // namespace sv::host
