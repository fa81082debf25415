#pragma once

#include "report/json.h"
#include "report/request.h"
#include "report/row.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix::gui {

/// One command message from the page: its name and its argument object (empty when none came).
struct CommandMessage {
    std::string command;
    report::Json args;
};

/// Reads the text the bridge posts: {"cmd": name, "args": object, null or absent}.
[[nodiscard]] std::expected<CommandMessage, std::string> parse_message(std::string_view text);

/// Reads a command's arguments by their shape; every error names the command and the argument.
class ArgumentReader {
public:
    ArgumentReader(std::string_view command, const report::Json& args) : command_(command), args_(args) {}

    [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
    [[nodiscard]] std::expected<report::Request, std::string> request(std::string_view key) const;
    [[nodiscard]] std::expected<std::vector<report::ResultRow>, std::string> rows(std::string_view key) const;
    /// An optional true or false; absent is false.
    [[nodiscard]] std::expected<bool, std::string> flag(std::string_view key) const;

private:
    [[nodiscard]] std::expected<const report::Json*, std::string> member(std::string_view key) const;
    [[nodiscard]] std::string command_prefix() const;
    [[nodiscard]] std::string invalid(std::string_view key, std::string_view why) const;

    std::string_view command_;
    const report::Json& args_;
};

}  // namespace kestrix::gui
