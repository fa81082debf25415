#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrix::scan {

inline constexpr std::string_view project_extension = "ktl";

/// The data files of the product family, in the order of the product's own documentation.
inline constexpr std::array<std::string_view, 12> data_extensions = {
    "xktc", "xktb", "xkte", "xktj", "xktr", "xktt", "mktl", "ktarchive", "preset", "ktsettings", "gsd", "rer",
};

/// The two folders beside a project file, named by these and its stem ("[kt-data] housing" for housing.ktl).
inline constexpr std::array<std::string_view, 2> project_folder_prefixes = {"[kt-project] ", "[kt-data] "};

/// Everything after the last dot of a name; nothing for "name", ".hidden" and "..".
[[nodiscard]] std::string_view extension_of(std::string_view name);

[[nodiscard]] bool is_project_name(std::string_view name);
/// A project file or a data file, by extension, ignoring ASCII case.
[[nodiscard]] bool is_supported_name(std::string_view name);

/// Whether a folder's name, lower-cased, starts like a project folder.
[[nodiscard]] bool looks_like_project_folder(std::string_view name);

}  // namespace kestrix::scan
