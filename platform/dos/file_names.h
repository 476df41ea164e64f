// The rules for file names shared by the interpreter and the converters: the
// 8.3 reduction applied to every name handed to the system, device names,
// default extensions, removing an extension, merging an answer with a
// default name, upper-casing, full path names, and the search of a list of
// directories held in an environment variable.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sv::dos {

// The names of the devices; a device name never gets a default extension.
inline constexpr std::string_view device_names[] = {"NUL",  "CON",  "PRN",  "AUX",  "LPT1", "LPT2",
                                                    "LPT3", "COM1", "COM2", "COM3", "COM4"};

enum class Device {
  None,      // an ordinary file name
  Null,      // NUL: reads nothing, discards what is written
  Console,   // CON: the terminal
  Printer,   // PRN, LPT1-LPT3
  Auxiliary  // AUX, COM1-COM4
};

// The 8.3 form of a name, component by component: a leading drive letter
// with its colon, at most 8 characters of each name part and 3 of each
// extension, the separators kept, the whole cut at the first blank and at
// 128 characters. "verylongname.data" becomes "verylong.dat".
std::string reduce_name(std::string_view name);

// The part after the drive and the directories (after the last slash, colon
// or backslash).
std::string_view file_part(std::string_view name);

// Which device the name is: after the drive and the directories are removed,
// a name of fewer than 31 characters that, upper-cased, is a device name,
// optionally followed by one ":" or ".". "CON", "con." and "LPT1:" are
// devices; "nul.pk" and "CONFIG" are not.
Device device_of(std::string_view name);
inline bool is_device_name(std::string_view name) { return device_of(name) != Device::None; }

// A dot with no slash or backslash after the last one.
bool has_extension(std::string_view name);
// The name with "." and ext added, unless it has an extension already, is a
// device, or the result would not fit in `capacity` (the terminating 0
// included).
std::string add_default_extension(std::string_view name, std::string_view ext,
                                  std::size_t capacity = 129);
// The name cut at its last dot; unchanged when a slash or backslash follows
// that dot or when its last component begins with a dot (".\x" stays).
std::string remove_extension(std::string_view name);
// An answer that names only a drive or a directory (it ends in its last
// colon or backslash) gets the file-name part of the default appended;
// otherwise the answer stands. "d:\fonts\" with "c:\work\cmr10" gives
// "d:\fonts\cmr10".
std::string merge_with_default(std::string_view answer, std::string_view default_name);

// Upper-casing in place: "a" to "z", and the accented letters from 128 up
// through the country case map of the US code page.
void to_upper(std::string& text);
char upper_char(char c);

// The full path of the name on the host (an absolute host path with the
// directory and file name spelt as they are found), or false with an empty
// output when its directory does not exist or the result has `size`
// characters or more.
bool full_path_name(std::string& output, std::string_view name, std::size_t size);

// Looks the name up in the directories listed, separated by ';', in the
// environment variable `variable`: the first directory-plus-name that names
// a readable file, or nothing (also when the variable is not set or the name
// is empty).
std::optional<std::string> search_directory_list(const char* variable, std::string_view name);
// The same over a list given as text.
std::optional<std::string> search_directories(std::string_view list, std::string_view name);
// The first directory-plus-name of the list that `take` accepts (it may
// open the file it is given, so that the file is looked up only once).
std::optional<std::string> search_directories(std::string_view list, std::string_view name,
                                              const std::function<bool(const std::string&)>& take);

}  // namespace sv::dos
