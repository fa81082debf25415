#pragma once

// An anonymous pipe whose write end a child inherits and whose read end stays with the test.
#include <windows.h>

#include <stdexcept>

namespace kestrix::testing {

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

inline Pipe make_pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe p;
    if (!::CreatePipe(&p.read, &p.write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(p.read, HANDLE_FLAG_INHERIT, 0);
    return p;
}

}  // namespace kestrix::testing
