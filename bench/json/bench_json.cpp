// Parse plus styled write of a 5 MB JSON document, against a reference
// library doing the same in the same run.  Built twice: against
// nlohmann::json (BENCH_NLOHMANN) and against RapidJSON (BENCH_RAPIDJSON).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/json/jsondocument.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

#if defined(BENCH_NLOHMANN)
#include <nlohmann/json.hpp>
#elif defined(BENCH_RAPIDJSON)
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#endif

namespace {

// Parses the text into a Json::Value and returns the length of its styled output, so the caller
// has a result to add into the sink. A parse error prints the reader's messages and exits with 1,
// so a broken document never produces a time.
std::size_t ours(const std::string& text)
{
    Json::Reader reader;
    Json::Value root;
    if (!reader.parse(text, root, true)) {
        std::fprintf(stderr, "%s", reader.getFormattedErrorMessages().c_str());
        std::exit(1);
    }
    return root.toStyledString(false).size();
}

// Does the same parse and styled write with whichever library the build selects; both branches
// indent by three spaces and return the output length.
std::size_t reference(const std::string& text)
{
#if defined(BENCH_NLOHMANN)
    const nlohmann::json root = nlohmann::json::parse(text);
    return root.dump(3).size();
#elif defined(BENCH_RAPIDJSON)
    rapidjson::Document root;
    root.Parse(text.c_str(), text.size());
    // A RapidJSON parse failure exits with 1 and prints no message.
    if (root.HasParseError())
        std::exit(1);
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 3);
    root.Accept(writer);
    return buffer.GetSize();
#endif
}

// Times a single call of f on the steady clock and adds its returned length to sink, which main
// prints in verbose mode.
template <typename F>
double seconds(F&& f, std::size_t& sink)
{
    const auto start = std::chrono::steady_clock::now();
    sink += f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    const std::string text = makeLayoutDocument(5 * 1024 * 1024);
    std::size_t sink = 0;
    std::vector<double> ourTimes, referenceTimes;
    // The first run of each side is left out of the timings.
    ours(text); // warm-up of both sides
    reference(text);
    // Nine alternating rounds expose both libraries to the same machine conditions. After sorting,
    // index 9 / 2 = 4 picks the median, the fifth of nine times.
    for (int round = 0; round < 9; ++round) {
        ourTimes.push_back(seconds([&] { return ours(text); }, sink));
        referenceTimes.push_back(seconds([&] { return reference(text); }, sink));
    }
    std::sort(ourTimes.begin(), ourTimes.end());
    std::sort(referenceTimes.begin(), referenceTimes.end());
    // A ratio above 1 means our side is slower; for example, 120 ms against 80 ms prints 1.50x.
    const double ratio = ourTimes[ourTimes.size() / 2] / referenceTimes[referenceTimes.size() / 2];
#if defined(BENCH_NLOHMANN)
    std::printf("bench json_parse_styled_write_5mb: %.2fx vs nlohmann::json (target < 1)\n", ratio);
#else
    std::printf("bench json_parse_styled_write_5mb_rapidjson: %.2fx vs RapidJSON (target <= 2)\n", ratio);
#endif
    // Any value of BENCH_VERBOSE, even an empty one, turns on the extra line.
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms, %zu bytes written)\n",
                     ourTimes[ourTimes.size() / 2] * 1000, referenceTimes[referenceTimes.size() / 2] * 1000, sink);
    return 0;
}
