// libFuzzer target for the JSON reader.  Every text that parses must be
// written by the styled writer into a text that parses into the same tree,
// and the writer's output must be a fixed point, in source order and in name
// order.  A
// failed parse must say why.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "tests/json/jsontree.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text, const std::string& detail)
{
    std::fprintf(stderr, "%s\n--- text ---\n%s\n--- detail ---\n%s\n", what, text.c_str(), detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Reader reader;
    Json::Value first;
    bool parsed = false;
    try {
        parsed = reader.parse(text, first, true);
    } catch (const Json::RuntimeError&) {
        return 0; // the nesting limit
    }
    if (!parsed) {
        if (!text.empty() && reader.getFormattedErrorMessages().empty())
            fail("failed parse without a report", text, std::string());
        return 0;
    }

    for (bool byName : {false, true}) {
        const std::string written = first.toStyledString(byName);
        Json::Reader again;
        Json::Value second;
        try {
            if (!again.parse(written, second, true))
                fail("written text does not parse", text, written + "\n" + again.getFormattedErrorMessages());
        } catch (const Json::Exception& e) {
            fail("written text raises", text, written + "\n" + e.what());
        }
        if (!byName) {
            std::string where;
            if (!JsonTree::same(first, second, &where))
                fail("written text parses into another tree", text, written + "\n" + where);
        }
        // The writer's output is a fixed point once numbers have taken the
        // kind their text reads as (a real -0 or 1 comes back as an int).
        const std::string rewritten = second.toStyledString(byName);
        Json::Value third;
        if (!again.parse(rewritten, third, true))
            fail("rewritten text does not parse", text, rewritten);
        if (third.toStyledString(byName) != rewritten)
            fail("written text is not written back unchanged", text, rewritten + "\n---\n" + third.toStyledString(byName));
    }
    return 0;
}
