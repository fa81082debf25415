#pragma once

#include "report/row.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::gui {

/// A batch of rows for the page in columns rather than an object per row: its texts (statuses,
/// types) once each in a table, and per row one record of numbers and the name,
/// "status,type,size,units,name" with the table's indices, the size empty when there is none and
/// the name's length in UTF-16 units, so that the page reads a batch without a text or an object
/// per row. Rows with findings also go whole, by their index in the batch.
class PackedRows {
public:
    void add(const report::ResultRow& row);

    [[nodiscard]] std::size_t size() const { return rows_; }

    /// The batch as members of a JSON object: "texts":[...],"packed":"...","findings":[[k,{...}],...].
    [[nodiscard]] std::string members() const;

    void clear();

private:
    [[nodiscard]] std::size_t text_id(std::string_view text);

    std::vector<std::string> texts_;
    std::string packed_;    // the records, escaped as a whole when sent
    std::string findings_;  // [k,{row}] pairs, comma-separated
    std::size_t rows_ = 0;
};

/// The length in UTF-16 units of valid UTF-8.
[[nodiscard]] std::size_t utf16_units(std::string_view utf8);

}  // namespace kestrix::gui
