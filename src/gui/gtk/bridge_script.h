#pragma once

#include <string_view>

namespace kestrix::gui {

/// The name of the page's bridge global and of the script message handler behind it.
inline constexpr std::string_view bridge_name = "kestrix";

/// Injected at document start: `kestrix.invoke(cmd, args)` returns a promise of the
/// command's result or its error text; `kestrix.listen(event, handler)` calls the handler
/// with each payload and resolves to a function that stops listening.
[[nodiscard]] std::string_view bridge_script();

}  // namespace kestrix::gui
