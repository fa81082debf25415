/*
 * Splits CSV text in one pass, adding to the last field of the last record, while a flag tells
 * whether commas and line breaks are currently plain text.
 */
#include "support/csv_reader.h"

namespace kestrix::testing {

std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = records.back().back();
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().emplace_back();
        } else if (c == '\n') {
            records.emplace_back(1);
        } else if (c != '\r') {
            field += c;
        }
    }
    // A final line break has already opened a new record, which is dropped here: "a\n" gives one
    // record, empty text none.
    if (records.back() == std::vector<std::string>(1)) records.pop_back();
    return records;
}

}  // namespace kestrix::testing
