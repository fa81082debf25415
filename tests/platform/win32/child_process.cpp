/*
 * Runs a child process with its output and error redirected into two pipes and gives back both
 * texts with the exit code. The parent closes its own write ends right after the start, because a
 * pipe reports its end only when no write handle is left.
 */
#include "child_process.h"

#include "support/win32/pipe.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

namespace kestrix::testing {

namespace {

void drain(HANDLE h, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

}  // namespace

ChildRun run_child(const std::wstring& command_line) {
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out.write;
    start.hStdError = err.write;
    PROCESS_INFORMATION proc{};
    // CreateProcessW may write into the command line, so it gets a copy that can be changed.
    std::wstring line = command_line;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &proc))
        throw std::runtime_error("CreateProcessW failed");
    ::CloseHandle(out.write);
    ::CloseHandle(err.write);

    ChildRun run;
    // Both pipes are emptied at once: read one after the other, a child that fills the second pipe
    // would block while the first is still waited on.
    std::thread err_reader([&] { drain(err.read, run.err); });
    drain(out.read, run.out);
    err_reader.join();
    ::WaitForSingleObject(proc.hProcess, INFINITE);
    ::GetExitCodeProcess(proc.hProcess, &run.exit_code);
    ::CloseHandle(proc.hProcess);
    ::CloseHandle(proc.hThread);
    ::CloseHandle(out.read);
    ::CloseHandle(err.read);
    return run;
}

std::wstring quote_argument(const std::wstring& arg) {
    // Backslashes are literal except before a double quote, where they must be doubled.
    std::wstring out = L"\"";
    // A run of backslashes is held back until the next character shows whether it has to be
    // doubled.
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two for the backslash and one that escapes
        // the quote.
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace kestrix::testing
