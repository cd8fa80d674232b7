// Feeds arbitrary text to the user-data evaluation, both as UTF-16 and as Latin-1,
// and checks what must hold for every line.
#include "common/core/xstrings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkResult(const bb::UserDataResult& r, std::size_t characters)
{
    // Never more bytes than characters, and only the documented codes.
    check(r.bytes.size() <= characters);
    switch (r.code) {
    case 0: case -1: case -2: case -3: case -5: case -6: case -8:
        break;
    default:
        check(false);
    }
    check((r.code == -1) == (characters == 0));
    const std::string hex = bb::BytesToHex(r.bytes);
    check(hex.size() == 3 * r.bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string latin1(reinterpret_cast<const char*>(data), size);
    const auto a = bb::ParseUserDataLatin1(latin1);
    checkResult(a, size);

    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto b = bb::ParseUserData(wide);
    checkResult(b, wide.size());

    // Plain text without a backslash is its own bytes.
    if (latin1.find('\\') == std::string::npos && !latin1.empty()) {
        check(a.code == 0);
        check(a.bytes.size() == size);
    }
    return 0;
}
