#include "gui/packed_rows.h"

#include "report/json.h"
#include "text/utf8.h"

#include <algorithm>

namespace kestrix::gui {

namespace {

std::string dumped(const report::Json& value) {
    return value.dump(-1, ' ', false, report::Json::error_handler_t::replace);
}

}  // namespace

std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xc0) != 0x80) ++units;  // a scalar begins
        if (byte >= 0xf0) ++units;           // beyond the BMP: a surrogate pair
    }
    return units;
}

std::size_t shared_prefix(std::string_view a, std::string_view b) {
    const auto [end_a, end_b] = std::ranges::mismatch(a, b);
    auto n = static_cast<std::size_t>(end_a - a.begin());
    // A scalar that differs in a later byte is not shared: back to where it begins.
    const auto continues = [](std::string_view s, std::size_t at) {
        return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80;
    };
    while (n > 0 && (continues(a, n) || continues(b, n))) --n;
    return n;
}

std::size_t PackedRows::text_id(std::string_view text) {
    const auto found = std::ranges::find(texts_, text);
    if (found != texts_.end()) return static_cast<std::size_t>(found - texts_.begin());
    texts_.emplace_back(text);
    return texts_.size() - 1;
}

void PackedRows::add(const report::ResultRow& row) {
    // Names from the file system need not be valid UTF-8; the page gets U+FFFD, and the length
    // sent is the length of what it gets.
    const std::string lossy = text::is_valid_utf8(row.file) ? std::string() : text::decode_lossy(row.file);
    const std::string_view file = lossy.empty() ? std::string_view(row.file) : std::string_view(lossy);
    const std::string type = text::is_valid_utf8(row.file_type) ? row.file_type : text::decode_lossy(row.file_type);

    packed_ += std::to_string(text_id(report::to_json(row.status).get<std::string>()));
    packed_ += ',';
    packed_ += std::to_string(text_id(type));
    packed_ += ',';
    if (row.size_bytes) packed_ += std::to_string(*row.size_bytes);
    packed_ += ',';
    const std::size_t shared = shared_prefix(previous_, file);
    const std::string_view rest = file.substr(shared);
    packed_ += std::to_string(utf16_units(file.substr(0, shared)));
    packed_ += ',';
    packed_ += std::to_string(utf16_units(rest));
    packed_ += ',';
    packed_ += rest;
    previous_.assign(file);
    if (!row.details.empty()) {
        if (!findings_.empty()) findings_ += ',';
        findings_ += '[' + std::to_string(rows_) + ',' + dumped(report::to_json(row)) + ']';
    }
    ++rows_;
}

std::string PackedRows::members() const { return members_but_records() + ",\"packed\":" + dumped(report::Json(packed_)); }

std::string PackedRows::members_but_records() const {
    std::string out = "\"texts\":" + dumped(report::Json(texts_));
    out += ",\"findings\":[";
    out += findings_;
    out += ']';
    return out;
}

void PackedRows::clear() {
    texts_.clear();
    rows_ = 0;
    findings_.clear();
    previous_.clear();
    packed_.clear();
    // A large batch's room goes with it rather than waiting, unused, for the next one.
    if (packed_.capacity() > 64 * 1024) packed_.shrink_to_fit();
}

}  // namespace kestrix::gui
