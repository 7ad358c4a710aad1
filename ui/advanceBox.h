// The rules of the advance boxes: a number of seconds of at most four characters, typed as "-"
// and digits, written back in plain decimal when the user leaves the box.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The most characters typing and pasting may leave in an advance box.
inline constexpr int advanceBoxLimit = 4;

// Whether a typed character goes into an advance box: "-" and the digits 0 to 9.
bool takesAdvanceCharacter(char32_t character);

// What an advance box's content becomes when the user leaves it: leading spaces skipped, an
// optional sign and the digits after it read as a decimal number (anything else ends it; no
// digits is 0), limited to the 32-bit range and written in plain decimal; 0 becomes empty.
std::string normalisedAdvance(std::string_view text);

} // namespace ui
