/*
 * Writes result rows to a CSV file and reports the first failure as one error text. The file is
 * opened, filled through a CsvWriter, flushed and then closed by hand, since each of these steps
 * can fail on its own. The delimiter is worked out separately from the user's list separator.
 */
#include "gui/csv_export.h"

#include "report/csv.h"
#include "scan/path_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kestrix::gui {

namespace {

// Spelled out as ranges so that the C locale has no say, as it would with std::ispunct.
bool is_ascii_punctuation(unsigned char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string cannot_save(const std::filesystem::path& path, std::string_view reason) {
    return "Cannot save " + scan::path_text(path) + ": " + std::string(reason);
}

}  // namespace

// ";" (59) stays ";", while an empty text, a tab, a letter or a separator of several bytes gives
// the comma.
char export_delimiter(std::string_view list_separator) {
    if (list_separator.size() != 1) return ',';
    const auto c = static_cast<unsigned char>(list_separator.front());
    return c != '"' && is_ascii_punctuation(c) ? static_cast<char>(c) : ',';
}

std::expected<void, std::string> export_csv_file(const std::filesystem::path& path,
                                                 std::span<const report::ResultRow> rows, char delimiter) {
    // Cleared so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return std::unexpected(cannot_save(path, std::strerror(errno != 0 ? errno : EIO)));

    {
        report::CsvWriter writer(file.get(), delimiter);
        if (auto started = report::start_csv_report(file.get(), writer); !started)
            return std::unexpected(cannot_save(path, started.error().text));
        for (const auto& row : rows)
            if (auto written = writer.write_row(row); !written)
                return std::unexpected(cannot_save(path, written.error().text));
        if (auto flushed = writer.flush(); !flushed) return std::unexpected(cannot_save(path, flushed.error().text));
    }

    // A full disk on a network share may only show when the file is closed.
    errno = 0;
    // release() gives up ownership first, so that FileCloser does not close the stream a second
    // time.
    if (std::fclose(file.release()) != 0)
        return std::unexpected(cannot_save(path, std::strerror(errno != 0 ? errno : EIO)));
    return {};
}

}  // namespace kestrix::gui
