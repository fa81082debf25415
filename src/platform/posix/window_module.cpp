#include "platform/window_module.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrix::platform {

namespace {

namespace fs = std::filesystem;

// Beside the program in a build folder; under libexec/kestrix of the same prefix once installed.
std::array<fs::path, 2> candidates(const fs::path& program_dir) {
    return {program_dir / window_module_name, program_dir / ".." / "libexec" / "kestrix" / window_module_name};
}

}  // namespace

std::expected<int, std::string> run_window_module(std::span<const std::string> paths) {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("cannot find the program's own folder: " + ec.message());

    std::string reasons;
    for (const auto& candidate : candidates(program.parent_path())) {
        if (!fs::exists(candidate, ec)) continue;
        // The module stays loaded until the process ends: the window's threads may outlive its entry.
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            reasons = ::dlerror();
            continue;
        }
        void* entry = ::dlsym(module, window_entry_name);
        if (entry == nullptr) return std::unexpected(std::string("the window module has no entry: ") + ::dlerror());
        std::vector<const char*> c_paths;
        for (const auto& path : paths) c_paths.push_back(path.c_str());
        return reinterpret_cast<window_entry>(entry)(c_paths.data(), static_cast<int>(c_paths.size()));
    }
    if (reasons.empty()) reasons = std::string("the window module ") + window_module_name + " is not installed";
    return std::unexpected(reasons);
}

}  // namespace kestrix::platform
