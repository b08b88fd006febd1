/*
 * Builds a JSON text of at least targetBytes bytes by appending screens of 40 views until the size
 * is reached, then closing the screens array and the root object. A fixed-seed linear congruential
 * generator chooses every varying value, so equal targets give identical text. The last screen can
 * overshoot the target by up to one screen's length.
 */
#pragma once
// A deterministic JSON document shaped like the layout files of projects:
// screens holding views with names, texts, positions, reals, flags, tags
// and styles.

#include <cstdint>
#include <string>

inline std::string makeLayoutDocument(std::size_t targetBytes)
{
    std::uint32_t seed = 12345;
    // The seed wraps modulo 2^32 as unsigned arithmetic. Its low 8 bits are dropped because the
    // low bits of this kind of generator repeat with short periods.
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    static const char* const types[] = {"button", "label", "image", "edit", "check", "list"};
    static const char* const texts[] = {"\xe7\xa1\xae\xe5\xae\x9a", "Cancel", "\xe8\xbf\x94\xe5\x9b\x9e",
                                        "Start script", "tab \\t and \\\"quote\\\"", "\xe8\xae\xbe\xe7\xbd\xae"};
    std::string doc = "{\"version\": 3, \"name\": \"layout\", \"screens\": [";
    int screen = 0;
    while (doc.size() < targetBytes) {
        if (screen)
            doc += ',';
        doc += "{\"name\": \"screen_" + std::to_string(screen) + "\", \"width\": 720, \"height\": 1280, "
               "\"scale\": 1.5, \"visible\": true, \"views\": [";
        for (int v = 0; v < 40; ++v) {
            if (v)
                doc += ',';
            // With 40 views per screen, the ids never collide; for example, screen 2 view 7 gives
            // 207.
            doc += "{\"id\": " + std::to_string(screen * 100 + v);
            doc += ", \"type\": \"" + std::string(types[next(6)]) + "\"";
            doc += ", \"text\": \"" + std::string(texts[next(6)]) + " " + std::to_string(v) + "\"";
            doc += ", \"x\": " + std::to_string(next(720)) + ", \"y\": " + std::to_string(next(1280));
            // Prefixing "0." keeps the value in [0, 1): a draw of 5 gives 0.5 and a draw of 42
            // gives 0.42.
            doc += ", \"alpha\": 0." + std::to_string(next(100));
            doc += ", \"enabled\": " + std::string(next(2) ? "true" : "false");
            doc += ", \"tags\": [\"t" + std::to_string(next(10)) + "\", \"t" + std::to_string(next(10)) + "\"]";
            // Adding 100000 to a draw below 900000 always yields six digits, from 100000 to
            // 999999.
            doc += ", \"style\": {\"color\": \"#" + std::to_string(100000 + next(900000)) + "\", \"size\": "
                   + std::to_string(10 + next(20)) + ", \"font\": null}}";
        }
        doc += "]}";
        ++screen;
    }
    // With a target of 0 the loop never runs, and the result has an empty screens array.
    doc += "]}";
    return doc;
}
