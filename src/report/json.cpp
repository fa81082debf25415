/*
 * Converts statuses, modes, requests and rows to JSON values and back, and parses JSON text within
 * a depth limit. Text goes through parse_json first; the value it yields is then given to a
 * reader, which checks a member's type before taking it out. A reader stops at the first wrong
 * member and returns its message, so a caller gets either a complete result or one error.
 */
#include "report/json.h"

namespace kestrix::report {

namespace {

std::string wrong_type(std::string_view key, std::string_view want) {
    return "\"" + std::string(key) + "\" must be " + std::string(want);
}

// Names a rejected value without serialising it whole: a hostile one may be nested too deep for that.
std::string describe_value(const Json& value) {
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    std::string text = value.dump();
    // A text of 41 bytes keeps 37 and gains three dots, so no message shows more than 40.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// The pointer refers into `object` and holds while that lives unchanged. A value that is no object
// has no members, so the key reads as missing.
std::expected<const Json*, std::string> member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) return std::unexpected("missing \"" + std::string(key) + "\"");
    return &*it;
}

std::expected<std::string, std::string> string_member(const Json& object, std::string_view key) {
    auto value = member(object, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return std::unexpected(wrong_type(key, "a string"));
    return (*value)->get_ref<const std::string&>();
}

}  // namespace

Json to_json(Status status) { return std::string(info(status).name); }

Json to_json(Mode mode) { return mode == Mode::folder ? "folder" : "file"; }

Json to_json(const Request& request) {
    return Json{{"mode", to_json(request.mode)},
                {"path", request.path},
                {"include", request.include},
                {"exclude", request.exclude},
                {"recursive", request.recursive}};
}

Json to_json(const ResultRow& row) {
    Json out = Json::object();
    out["status"] = to_json(row.status);
    out["file"] = row.file;
    out["file_type"] = row.file_type;
    // An unknown size is written as null rather than left out, so the key is present in each row.
    out["size_bytes"] = row.size_bytes ? Json(*row.size_bytes) : Json(nullptr);
    // Only rows with details carry the keys: most rows have none, and the page holds many rows.
    if (row.details.empty()) return out;
    Json details = Json::array();
    for (const FindingDetail& d : row.details)
        details.push_back(Json{{"location", d.location}, {"code", d.code}, {"sentence", d.sentence}});
    out["details"] = std::move(details);
    if (row.details_left_out > 0) out["details_left_out"] = row.details_left_out;
    if (row.left_out_at_least) out["left_out_at_least"] = true;
    return out;
}

std::expected<Status, std::string> status_from_json(const Json& value) {
    if (value.is_string())
        if (auto s = status_from_name(value.get_ref<const std::string&>())) return *s;
    return std::unexpected("unknown status " + describe_value(value));
}

std::expected<Mode, std::string> mode_from_json(const Json& value) {
    // A value of another type compares unequal to both texts and ends in the error.
    if (value == "folder") return Mode::folder;
    if (value == "file") return Mode::file;
    return std::unexpected("unknown mode " + describe_value(value));
}

std::expected<Request, std::string> request_from_json(const Json& value) {
    if (!value.is_object()) return std::unexpected("the request must be an object");
    Request request;

    auto mode = member(value, "mode");
    if (!mode) return std::unexpected(mode.error());
    auto parsed_mode = mode_from_json(**mode);
    if (!parsed_mode) return std::unexpected(parsed_mode.error());
    request.mode = *parsed_mode;

    // Each key is paired with the member it fills. All three keys are required; an empty pattern
    // list is given as an empty string.
    for (auto [key, field] : {std::pair{"path", &request.path}, std::pair{"include", &request.include},
                              std::pair{"exclude", &request.exclude}}) {
        auto text = string_member(value, key);
        if (!text) return std::unexpected(text.error());
        *field = std::move(*text);
    }

    auto recursive = member(value, "recursive");
    if (!recursive) return std::unexpected(recursive.error());
    // get<bool> throws on another type, and the readers must not throw.
    if (!(*recursive)->is_boolean()) return std::unexpected(wrong_type("recursive", "a boolean"));
    request.recursive = (*recursive)->get<bool>();
    return request;
}

std::expected<ResultRow, std::string> row_from_json(const Json& value) {
    if (!value.is_object()) return std::unexpected("a row must be an object");
    ResultRow row;

    auto status = member(value, "status");
    if (!status) return std::unexpected(status.error());
    auto parsed_status = status_from_json(**status);
    if (!parsed_status) return std::unexpected(parsed_status.error());
    row.status = *parsed_status;

    auto file = string_member(value, "file");
    if (!file) return std::unexpected(file.error());
    row.file = std::move(*file);
    auto type = string_member(value, "file_type");
    if (!type) return std::unexpected(type.error());
    row.file_type = std::move(*type);

    // A missing key and null both leave the size unset.
    if (const auto it = value.find("size_bytes"); it != value.end() && !it->is_null()) {
        // The parser stores whole numbers from zero up as unsigned, so -1 and 1.5 are both refused
        // here.
        if (!it->is_number_unsigned())
            return std::unexpected(wrong_type("size_bytes", "a non-negative whole number or null"));
        row.size_bytes = it->get<std::uint64_t>();
    }
    // The details keys are not read, so a row taken from JSON comes back with none.
    return row;
}

std::expected<Json, std::string> parse_json(std::string_view text) {
    // Deep values are dropped while parsing, before they exist: objects copy their members as
    // they grow, and a copy of a value nested a hundred thousand levels deep overflows the stack.
    bool too_deep = false;
    // Once the flag is set the callback refuses every later value too, so nothing more is kept
    // from the rest of the text.
    const auto limit_depth = [&](int depth, nlohmann::detail::parse_event_t, Json&) {
        if (depth > max_json_depth) too_deep = true;
        return !too_deep;
    };
    Json value = Json::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/false);
    // Tested first because refused values can leave the result discarded too, which would then be
    // reported as invalid JSON.
    if (too_deep) return std::unexpected(std::string("JSON nested too deeply"));
    if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
    return value;
}

}  // namespace kestrix::report
