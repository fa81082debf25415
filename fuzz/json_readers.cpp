// The window's command bridge hands the backend JSON text from the page; the readers of a
// request and of a row must turn any text into a value or an error, and what they accept must
// survive being written and read again unchanged.
#include "report/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace kestrix::report;

namespace {

template <typename Read, typename Value>
void expect_round_trip(Read read, const Value& value) {
    auto again = read(to_json(value));
    if (!again || !(*again == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = parse_json(text);
    if (!value) return 0;

    if (auto request = request_from_json(*value)) expect_round_trip(request_from_json, *request);
    if (auto row = row_from_json(*value)) expect_round_trip(row_from_json, *row);
    (void)status_from_json(*value);
    (void)mode_from_json(*value);

    // The bridge wraps arguments in an object; the readers meet nested values as members too.
    if (value->is_object())
        for (const auto& [key, member] : value->items()) {
            (void)request_from_json(member);
            (void)row_from_json(member);
        }
    return 0;
}
