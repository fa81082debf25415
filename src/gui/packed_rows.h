#pragma once

#include "report/row.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::gui {

/// A batch of rows for the page in columns rather than an object per row: its texts (statuses,
/// types) once each in a table, and per row one record of numbers and the end of the name,
/// "status,type,size,shared,units,rest" with the table's indices, the size empty when there is
/// none, the UTF-16 units that the name shares with the previous row's name in the batch (none
/// for the first), and the rest of the name with its length in UTF-16 units, so that the page
/// reads a batch without a text or an object per row. Rows come in the order of their folders,
/// so that a name mostly repeats the folders of the one before. Rows with findings also go
/// whole, by their index in the batch.
class PackedRows {
public:
    void add(const report::ResultRow& row);

    [[nodiscard]] std::size_t size() const { return rows_; }

    /// The batch as members of a JSON object: "texts":[...],"packed":"...","findings":[[k,{...}],...].
    [[nodiscard]] std::string members() const;
    /// The same without "packed", whose text is `records`.
    [[nodiscard]] std::string members_but_records() const;
    [[nodiscard]] const std::string& records() const { return packed_; }

    void clear();

private:
    [[nodiscard]] std::size_t text_id(std::string_view text);

    std::vector<std::string> texts_;
    std::string packed_;    // the records, escaped as a whole when sent
    std::string findings_;  // [k,{row}] pairs, comma-separated
    std::string previous_;  // the last row's name, as valid UTF-8
    std::size_t rows_ = 0;
};

/// The length in UTF-16 units of valid UTF-8.
[[nodiscard]] std::size_t utf16_units(std::string_view utf8);

/// The bytes that valid UTF-8 `a` and `b` begin with alike, ending where a scalar ends.
[[nodiscard]] std::size_t shared_prefix(std::string_view a, std::string_view b);

}  // namespace kestrix::gui
