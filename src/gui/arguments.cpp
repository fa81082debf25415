/*
 * Turns the text of a command message into a name and an argument object, then hands out single
 * arguments once their shape has been checked. Parsing comes first; the reader then looks into the
 * parsed object without copying it, so the message must outlive the reader. Wrong input comes back
 * as error text for the caller to pass on, and the first fault found ends the reading.
 */
#include "gui/arguments.h"

#include <algorithm>
#include <string>

namespace kestrix::gui {

namespace {

// The deepest message the page sends is a list of rows, four levels down. Readers that
// describe a wrong value by printing it would follow a hostile nesting until the stack ends.
constexpr std::size_t max_depth = 32;

// Counts open brackets in one pass without recursion, so the depth of the text costs no stack.
// Both kinds share one counter and mismatches are left to the parser. In {"a":["[",{}]} the quoted
// bracket is skipped and the result is 3.
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // An escape covers exactly one character: after two backslashes a quote does end the
            // string, after one it does not.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above 0, since a stray closing bracket would wrap the unsigned count to
            // a huge depth.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

std::expected<CommandMessage, std::string> parse_message(std::string_view text) {
    // Must come before the parse, which would otherwise already have built the deep value. A depth
    // of 32 passes and 33 is refused.
    if (nesting_depth(text) > max_depth) return std::unexpected(std::string("The command message is nested too deeply"));
    auto value = report::parse_json(text);
    if (!value) return std::unexpected(std::string("The command message is not valid JSON"));
    if (!value->is_object()) return std::unexpected(std::string("The command message must be an object"));

    const auto name = value->find("cmd");
    if (name == value->end() || !name->is_string())
        return std::unexpected(std::string("The command message names no command"));
    // Starts with an empty object, so absent or null arguments still give the reader an object to
    // search.
    CommandMessage message{.command = name->get<std::string>(), .args = report::Json::object()};

    const auto args = value->find("args");
    if (args == value->end() || args->is_null()) return message;
    if (!args->is_object())
        return std::unexpected("Command \"" + message.command + "\": the arguments must be an object");
    message.args = std::move(*args);
    return message;
}

std::string ArgumentReader::command_prefix() const { return "Command \"" + std::string(command_) + "\": "; }

std::string ArgumentReader::invalid(std::string_view key, std::string_view why) const {
    return command_prefix() + "invalid argument \"" + std::string(key) + "\": " + std::string(why);
}

// The pointer leads into the argument object and is valid only as long as that is. A key holding
// null counts as present, so it is the caller's type check that refuses it.
std::expected<const report::Json*, std::string> ArgumentReader::member(std::string_view key) const {
    const auto it = args_.find(key);
    if (it == args_.end()) return std::unexpected(command_prefix() + "missing argument \"" + std::string(key) + "\"");
    return &*it;
}

std::expected<std::string, std::string> ArgumentReader::text(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return std::unexpected(invalid(key, "must be a string"));
    return (*value)->get<std::string>();
}

std::expected<report::Request, std::string> ArgumentReader::request(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(value.error());
    auto request = report::request_from_json(**value);
    if (!request) return std::unexpected(invalid(key, request.error()));
    return request;
}

// Looks the key up itself because a missing key is no error here; an explicit null still is.
std::expected<bool, std::string> ArgumentReader::flag(std::string_view key) const {
    const auto it = args_.find(key);
    if (it == args_.end()) return false;
    if (!it->is_boolean()) return std::unexpected(invalid(key, "must be true or false"));
    return it->get<bool>();
}

std::expected<std::vector<report::ResultRow>, std::string> ArgumentReader::rows(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_array()) return std::unexpected(invalid(key, "must be an array of rows"));

    std::vector<report::ResultRow> rows;
    rows.reserve((*value)->size());
    for (std::size_t i = 0; i < (*value)->size(); ++i) {
        auto row = report::row_from_json((**value)[i]);
        // One bad row rejects the whole list. Rows are numbered from 1 in the error, so index 0 is
        // reported as row 1.
        if (!row) return std::unexpected(invalid(key, "row " + std::to_string(i + 1) + ": " + row.error()));
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace kestrix::gui
