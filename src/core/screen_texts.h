// The texts of the test screens: one block of 100 ids per language, English
// 101-200, Spanish 201-300, Portuguese 301-400, Italian 401-500, Chinese
// (traditional characters) 501-600, Polish 601-700, Hungarian 701-800,
// French 801-900. The text for English id n in the chosen language has id
// n + LanguageOffset.
#pragma once

#include <string>

namespace velmora {

inline constexpr int FirstScreenTextId = 101;
inline constexpr int LastScreenTextId = 900;

// The text with this id; empty when the table has none.
const std::string& ScreenText(int id);
bool HasScreenText(int id);

}  // namespace velmora
