// Key scripts from any bytes: the parser never fails to answer; a script it
// accepts, written back in key-script spelling, reads as the same steps; and
// a script it refuses gets a short message of printable characters only,
// whatever the script held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/launcher/key_script.h"
#include "support/check.h"

namespace {

using zuz::frontend::ParsedKeyScript;
using zuz::frontend::ScriptStep;
using zuz::fuzz::check;

std::string spelled(const ScriptStep& step)
{
    return step.kind == ScriptStep::Kind::key ? zuz::frontend::key_token(step.key)
                                              : zuz::frontend::disk_token(step.drive, step.change);
}

bool same_step(const ScriptStep& a, const ScriptStep& b)
{
    if (a.kind != b.kind)
        return false;
    return a.kind == ScriptStep::Kind::key ? a.key == b.key : a.drive == b.drive && a.change == b.change;
}

void check_message(const std::string& message)
{
    check(!message.empty() && message.size() <= 400, "a key-script error is short", message);
    for (char c : message)
        check(c >= ' ' && c < 0x7F, "a key-script error shows printable characters only", message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedKeyScript script = zuz::frontend::parse_key_script(text);
    if (script.error) {
        check(script.error->line >= 1, "an error names a line");
        check_message(script.error->message);
        return 0;
    }

    std::string written;
    for (const ScriptStep& step : script.steps)
        written += spelled(step) + (written.size() % 64 > 56 ? "\n" : " ");
    const ParsedKeyScript again = zuz::frontend::parse_key_script(written);
    check(!again.error, "a written script reads back", written);
    check(again.steps.size() == script.steps.size(), "a written script has as many steps", written);
    for (std::size_t i = 0; i < script.steps.size(); ++i)
        check(same_step(again.steps[i], script.steps[i]), "a written script has the same steps", written);
    return 0;
}
