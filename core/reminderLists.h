// The user's choices: which periods to be reminded of (ReminderSelection) and each period's
// advance in seconds (AdvanceList), with their stored forms. Every item of a stored list is
// followed by "*". All texts are GBK; searches and splits step over double-byte characters.
#pragma once

#include "core/oneBased.h"

#include <string>
#include <string_view>

namespace core {

using AdvanceList = OneBased<std::string>;

inline constexpr char listTerminator = '*';
inline constexpr std::string_view defaultAdvances = "0*0*0*0*0*0*0*0*0*0*0*0*";

// Whether name occurs anywhere in the selection (on a character boundary).
bool isSelected(std::string_view selection, std::string_view name);

struct ToggleResult {
    std::string selection;
    bool nowSelected;
};

// Not selected: name + "*" is appended. Selected: every name + "*" is removed, and then any
// occurrence of the name still found, so that afterwards the search no longer finds it.
ToggleResult toggle(std::string_view selection, std::string_view name);

// The selection with name selected or not, whatever it was before: appended as toggle appends
// when it is to be selected and is not, removed as toggle removes when it is not to be and is;
// else the selection unchanged. Setting a state rather than flipping it gives the same result
// when it is applied twice. A selection that ends in a byte of 0x80 or above with nothing after
// it (a character cut in half) keeps that byte at its end, after the name: else the search's
// two-byte step would take the byte and the name's first byte for one character.
std::string withSelection(std::string_view selection, std::string_view name, bool selected);

// Each "*" ends one element (possibly empty); text after the last "*" is one more element
// unless it is empty. The empty text gives no elements.
AdvanceList parseAdvances(std::string_view stored);

// Every element followed by "*", all elements.
std::string joinAdvances(const AdvanceList& list);

// Element k (1-based) replaced; k outside 1..size throws std::out_of_range.
void setAdvance(AdvanceList& list, std::size_t k, std::string text);

// A list with fewer than twelve elements (a hand-edited or emptied setting) padded with "0",
// so every period has an advance; longer lists keep their extra elements.
void padAdvances(AdvanceList& list, std::size_t count);

// A stored list with element k (1-based) set to text: parsed, padded to k elements and to the
// twelve periods as at start-up, changed and joined again. Every other element stays as stored.
std::string withAdvance(std::string_view stored, std::size_t k, std::string text);

} // namespace core
