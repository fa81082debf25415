/*
 * Gives a test its own folder on disk and helpers to fill it and to read files and streams back.
 * The constructor claims a folder nobody else has, relative names are resolved below it, and the
 * destructor clears it away, ignoring errors.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrix::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Shared by all objects in the process, so names differ even if the random part repeats.
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    const auto base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = "kestrix-test-" + std::to_string(seed()) + "-" + std::to_string(counter++);
        std::error_code ec;
        // True only if this call made the folder; one that already exists leads to another try
        // with a new name.
        if (fs::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without permissions behind; give them back so removal works.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are given before the iterator steps on and enters the folder. Links are left out
        // because the change would reach their target, which may lie outside.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
    const auto target = path_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
    return target;
}

fs::path TempDir::make_dir(const fs::path& relative) const {
    const auto target = path_ / relative;
    fs::create_directories(target);
    return target;
}

std::optional<fs::path> shared_dir() {
    std::error_code ec;
    const fs::path dir = KESTRIX_SHARED_DIR;
    if (fs::is_directory(dir, ec)) return fs::canonical(dir, ec);
    return std::nullopt;
}

std::string written_to(std::FILE* stream) {
    // C requires a flush or a reposition between writing and reading the same stream. Reading to
    // the end leaves later output to carry on after it.
    std::fflush(stream);
    std::rewind(stream);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, stream)) > 0;) out.append(buf, n);
    return out;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrix::testing
