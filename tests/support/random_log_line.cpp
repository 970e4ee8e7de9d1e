/*
 * Builds one random line per call in one of three ways, drawn with equal weight. The generator
 * passed in is the only changing state, so the same seed gives the same lines again.
 */
#include "support/random_log_line.h"

#include <vector>

namespace velmora::vtest {

std::string RandomLogLine(std::mt19937& rng) {
    static const std::string base =
        "Doe, Jane           , 7-123              , 03-05-2024, 14:07:09, Wok, Lok, Rok, 01.23, 05.00, 05.00, A01, 5";
    // The NUL needs the counted constructor, because a plain literal would end at it. Several
    // numbers lie at or past the limits of 16-bit, 64-bit or double values.
    static const std::vector<std::string> pieces = {
        ",", ", ", "-", " ", "*", "Out", "ComFail", "com", "OUT", ":", "12", "99:99", "1e999", "-32769",
        "32767", "4.5", "99999999999999999999999999", "03-05-2024", "14:07:09", "PM", "/", ".", "\t",
        "\xC3\xA9", "\xFF", std::string(1, '\0'), "\r\n", "Doe", std::string(300, 'x'),
    };
    std::string line;
    switch (rng() % 3) {
        case 0: {
            // 0 to 23 pieces, so an empty line is possible.
            int n = rng() % 24;
            for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
            break;
        }
        case 1: {
            line = base;
            int n = 1 + rng() % 4;
            // The empty test keeps the modulo below from dividing by zero.
            for (int k = 0; k < n && !line.empty(); ++k) {
                std::size_t at = rng() % line.size();
                switch (rng() % 3) {
                    // erase stops at the end of the string: 8 bytes asked for with 2 left removes
                    // 2.
                    case 0: line.erase(at, 1 + rng() % 8); break;
                    case 1: line.insert(at, pieces[rng() % pieces.size()]); break;
                    default: line[at] = static_cast<char>(rng() % 256); break;
                }
            }
            break;
        }
        default: {
            int n = rng() % 120;
            for (int k = 0; k < n; ++k) line += static_cast<char>(rng() % 256);
        }
    }
    return line;
}

}  // namespace velmora::vtest
