// The Windows side of the program runner: CreateProcessW with pipes. Arguments are our strings
// (UTF-8, or UTF-16 carried as text::bytes_from_wide) and reach the program as UTF-16.
#include "cli/program.h"

#include "text/utf16.h"

#include "support/win32/pipe.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestrix::testing {

namespace {

// Applied by finish(), which ends a process that is still running after 60 seconds.
constexpr DWORD time_limit_ms = 60'000;

// wchar_t has 16 bits on Windows, so the UTF-16 units carry over one to one.
std::wstring wide(std::string_view ours) {
    const std::u16string w = text::wide_from_bytes(ours);
    return {reinterpret_cast<const wchar_t*>(w.data()), w.size()};
}

// Quoted so that the program's parser gives the argument back unchanged: backslashes are
// literal except before a double quote.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1: the pairs read back as n backslashes and
        // the odd one escapes the quote. So a\"b gets three backslashes before its quote. Before
        // other characters they stay as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::wstring program_path(const RunOptions& options) {
    const std::wstring given = options.program.empty() ? wide(KESTRIX_PROGRAM) : options.program.native();
    wchar_t full[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(given.c_str(), MAX_PATH * 4, full, nullptr);
    // On success the result is the length without the terminator; if the buffer is too small it is
    // the size needed, hence the second test.
    if (n == 0 || n >= MAX_PATH * 4) throw std::runtime_error("cannot resolve the program path");
    return std::wstring(full, n);
}

// Returns once every handle to the writing end is closed, so the caller must first close its own
// copy.
void drain(HANDLE h, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

// Wine maps the Unix device; a Windows system has no disk that is always full.
HANDLE open_full_device() {
    // TRUE makes the handle inheritable; the child could not use it as its standard output
    // otherwise.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = ::CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("no full device here");
    return h;
}

struct Started {
    HANDLE process;
    HANDLE thread;
};

Started start(const std::vector<std::string>& args, const RunOptions& options, HANDLE out, HANDLE err,
              HANDLE in = nullptr) {
    const std::wstring program = program_path(options);
    // The program's own path comes first, since the child takes the first item of the command line
    // as its name.
    std::wstring line = quoted(program);
    for (const auto& a : args) line += L" " + quoted(wide(a));
    std::wstring cwd;
    if (!options.cwd.empty()) cwd = std::filesystem::absolute(options.cwd).native();

    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = in;
    info.hStdOutput = out;
    // A null handle stands for a closed standard error, although the caller still passes its pipe.
    info.hStdError = options.stderr_closed ? nullptr : err;
    PROCESS_INFORMATION proc{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer through
    // data(). Handle inheritance has to be on for the three standard handles to reach the child.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          cwd.empty() ? nullptr : cwd.c_str(), &info, &proc))
        throw std::runtime_error("CreateProcessW failed");
    return {proc.hProcess, proc.hThread};
}

// Consumes both handles. A process over the limit is ended with code 0xDEAD, and the second wait
// makes sure it is gone before its exit code is read.
int finish(Started s) {
    if (::WaitForSingleObject(s.process, time_limit_ms) != WAIT_OBJECT_0) ::TerminateProcess(s.process, 0xDEAD);
    ::WaitForSingleObject(s.process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(s.process, &code);
    ::CloseHandle(s.process);
    ::CloseHandle(s.thread);
    return static_cast<int>(code);
}

// Guards the map that start_kestrix fills and wait_for empties.
std::mutex started_lock;
std::map<int, Started> started_by_id;

}  // namespace

ProgramRun run_kestrix(const std::vector<std::string>& args, const RunOptions& options) {
    Pipe err = make_pipe();
    Pipe out;
    // Stays null for Stdout::closed, so the child starts without a standard output and nothing is
    // drained from one.
    HANDLE child_out = nullptr;
    if (options.out == Stdout::captured) {
        out = make_pipe();
        child_out = out.write;
    } else if (options.out == Stdout::broken_pipe) {
        // The reading end is closed before the child starts, so its very first write already
        // fails.
        const Pipe gone = make_pipe();
        ::CloseHandle(gone.read);
        child_out = gone.write;
    } else if (options.out == Stdout::full_device) {
        child_out = open_full_device();
    }

    Pipe in;
    if (options.in) {
        in = make_pipe();
        // The child reads this end; the test keeps the other, which it must not pass on.
        ::SetHandleInformation(in.read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        ::SetHandleInformation(in.write, HANDLE_FLAG_INHERIT, 0);
    }
    const Started s = start(args, options, child_out, err.write, in.read);
    ::CloseHandle(err.write);
    // The test's copies of the writing ends must go once the child has its own, or the reads below
    // would never see the end.
    if (child_out != nullptr) ::CloseHandle(child_out);
    if (options.in) {
        // The program reads all its input before it writes a line, so this cannot wait on it.
        ::CloseHandle(in.read);
        DWORD written = 0;
        const std::string& bytes = *options.in;
        if (!bytes.empty()) ::WriteFile(in.write, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(in.write);
    }

    ProgramRun run;
    // Both pipes are read at the same time: a child blocked on a full standard error would never
    // finish the standard output being read here.
    std::thread err_reader([&] { drain(err.read, run.err); });
    if (out.read != nullptr) drain(out.read, run.out);
    err_reader.join();
    ::CloseHandle(err.read);
    if (out.read != nullptr) ::CloseHandle(out.read);
    run.exit_code = finish(s);
    return run;
}

// Returns without waiting; both output streams go to NUL, so no pipe can fill up. The id must
// later go to wait_for, which closes the handles.
int start_kestrix(const std::vector<std::string>& args, const RunOptions& options) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                nullptr);
    const Started s = start(args, options, null, null);
    ::CloseHandle(null);
    // The system does not reuse a process id while a handle to the process is open, so the id
    // stays a unique key as long as the entry is in the map.
    const int id = static_cast<int>(::GetProcessId(s.process));
    const std::lock_guard lock(started_lock);
    started_by_id[id] = s;
    return id;
}

// Takes the entry out under the lock, so each id can be waited for once and a second call throws.
// The wait itself runs after the lock is released, so other threads can start or collect programs
// meanwhile.
int wait_for(int pid) {
    Started s{};
    {
        const std::lock_guard lock(started_lock);
        const auto it = started_by_id.find(pid);
        if (it == started_by_id.end()) throw std::runtime_error("not started here");
        s = it->second;
        started_by_id.erase(it);
    }
    return finish(s);
}

// Permissions are not what these tests vary on Windows.
void open_to_everyone(const std::filesystem::path&) {}

}  // namespace kestrix::testing
