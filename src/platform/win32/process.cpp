#include "platform/process.h"

#include "text/utf16.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

namespace kestrix::platform {

std::vector<std::string> argument_list(int argc, char** argv) {
    // argv went through the ANSI code page and may have lost characters; the wide list has not.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::u16string_view arg(reinterpret_cast<const char16_t*>(wide[i]), std::wcslen(wide[i]));
        args.push_back(text::bytes_from_wide(arg));
    }
    ::LocalFree(wide);
    return args;
}

void prepare_standard_streams() {
    // Text mode would turn every line feed into CR LF; the reports end their lines with LF alone.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // A list of names read from stdin would otherwise end at the first Ctrl+Z byte.
    ::_setmode(::_fileno(stdin), _O_BINARY);
}

}  // namespace kestrix::platform
