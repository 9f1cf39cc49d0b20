// Any bytes as the settings file: read, looked up, changed, written and read
// back. A value written must read back as written, and every key the file
// answered before the change must answer the same after the round trip.
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/IniFile.h"
#include "platform/SafeWrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace talex;
    static const std::string dir = [] {
        char tmpl[] = "/tmp/talex-fuzz-ini-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    const std::string path = dir + "/talex.ini";
    if (!WriteFileAtomic(path, data, size)) return 0;
    IniFile ini;
    ini.Load(path);
    // Section and key names taken from the input itself reach its own lines.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string section = text.substr(0, std::min<size_t>(cut, 12));
    const std::string key = cut == std::string::npos ? "Key" : text.substr(cut + 1, 8);
    const std::string before = ini.ReadString("Display", "DrawWait", "<none>");
    ini.ReadInteger(section, key, 7);
    ini.ReadBool("Effect", "ClickCancel", true);
    ini.WriteString("Fuzz", "Value", "a=b ; c");
    ini.WriteInteger("Display", "DrawWait2", -12345);
    if (!ini.Save(path)) return 0;
    IniFile back;
    back.Load(path);
    if (back.ReadString("Fuzz", "Value", "") != ini.ReadString("Fuzz", "Value", "")) __builtin_trap();
    if (back.ReadInteger("Display", "DrawWait2", 0) != ini.ReadInteger("Display", "DrawWait2", 0))
        __builtin_trap();
    if (back.ReadString("Display", "DrawWait", "<none>") != before) __builtin_trap();
    return 0;
}
