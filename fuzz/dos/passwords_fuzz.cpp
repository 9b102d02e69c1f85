// Any bytes as the password store: the start either refuses it with a
// message or reads it; a store it read, once written back with one more
// entry, reads again.  Never a hang, a crash, or a costly hash verified.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "abi/trap.h"
#include "dos/dos.h"
#include "host/options.h"
#include "tests/support/env_fixture.h"

namespace {

const envfix::TempFolder& folder() {
    static const envfix::TempFolder& root = [&]() -> const envfix::TempFolder& {
        envfix::start_once(envfix::Setup{.name = "tbfuzzpw", .drives = {{'C', "c"}}, .config = "config"});
        dos::use_minimum_password_cost();
        envfix::root().write("c/f.txt", "x");
        envfix::root().folder("config");
        return envfix::root();
    }();
    return root;
}

TrapRegs call(uint16_t ax, const void* ds_dx, uint16_t cx = 0, uint16_t bx = 0) {
    TrapRegs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.ds_dx = const_cast<void*>(ds_dx);
    trap_21(&r);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const envfix::TempFolder& root = folder();
    dos::stop();
    {
        std::ofstream f(root / "config/passwords", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::string error;
    if (!dos::start(host::options(), &error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    // Reading the items touches every entry's lookup without a password,
    // which verifies no hash.
    call(0x4302, "C:\\F.TXT");
    TrapRegs opened = call(0x3D00, "C:\\F.TXT");
    if (!opened.carry) call(0x3E00, nullptr, 0, opened.ax);
    char pw[8] = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' '};
    call(0x1A00, pw);
    if (!call(0x4303, "C:\\F.TXT", 0x8DDD).carry) {
        dos::stop();
        if (!dos::start(host::options(), &error)) {
            std::fprintf(stderr, "a store written back does not read again: %s\n", error.c_str());
            std::abort();
        }
    }
    return 0;
}
