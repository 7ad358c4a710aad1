/*
 * Edits the GBK selection and advance lists with the lists' stepped search, so every match starts
 * where listCharLength's steps land. Selection edits return a new text. Advance edits parse the
 * stored text into an AdvanceList, pad it, change one element and join it again with '*' after
 * each element.
 */
#include "core/reminderLists.h"

#include "core/periodTable.h"
#include "core/textRules.h"

#include <algorithm>

namespace core {

bool isSelected(std::string_view selection, std::string_view name) {
    return gbkFind(selection, name) != std::string_view::npos;
}

ToggleResult toggle(std::string_view selection, std::string_view name) {
    // withSelection searches once more; the wanted state is the opposite of what was just found,
    // so it always edits.
    const bool selected = !isSelected(selection, name);
    return {withSelection(selection, name, selected), selected};
}

std::string withSelection(std::string_view selection, std::string_view name, bool selected) {
    if (isSelected(selection, name) == selected) return std::string(selection);
    if (selected) {
        // Where the steps of the search end on a last byte that would start a two-byte
        // character, the name goes before it.
        std::size_t last = 0;
        // Bytes A1 B2 2A C3 step through 0, 2 and 3. last is 3, a lone high byte at the end, so
        // the name goes in at 3, before C3.
        for (std::size_t i = 0; i < selection.size(); i += listCharLength(selection, i))
            last = i;
        const bool cutCharacter =
            last + 1 == selection.size() && static_cast<unsigned char>(selection[last]) >= 0x80;
        const std::size_t at = cutCharacter ? last : selection.size();
        std::string added(selection.substr(0, at));
        added += name;
        added += listTerminator;
        added += selection.substr(at);
        return added;
    }
    const std::string item = std::string(name) + listTerminator;
    std::string out;
    std::size_t from = 0;
    // Each search resumes after the previous cut, and only matches that start on a step boundary
    // count.
    for (std::size_t at; (at = gbkFind(selection, item, from)) != std::string_view::npos;) {
        out.append(selection, from, at - from);
        from = at + item.size();
    }
    out.append(selection, from);
    // A hand-edited list may hold the name without its "*" (巳午): the search finds it there,
    // so it goes too, or the period could never be deselected.
    for (std::size_t at; (at = gbkFind(out, name)) != std::string::npos;)
        out.erase(at, name.size());
    return out;
}

AdvanceList parseAdvances(std::string_view stored) {
    AdvanceList list;
    std::size_t start = 0;
    for (std::size_t i = 0; i < stored.size(); i += listCharLength(stored, i)) {
        // A '*' that is the second byte of a two-byte step is skipped with its character, so it
        // ends no element.
        if (stored[i] == listTerminator) {
            list.push_back(std::string(stored.substr(start, i - start)));
            start = i + 1;
        }
    }
    // "5*7" gives 5 and 7, "5*" gives only 5, and "**" gives two empty elements.
    if (start < stored.size()) list.push_back(std::string(stored.substr(start)));
    return list;
}

std::string joinAdvances(const AdvanceList& list) {
    std::string out;
    for (const std::string& item : list) {
        out += item;
        out += listTerminator;
    }
    return out;
}

void setAdvance(AdvanceList& list, std::size_t k, std::string text) {
    list.at(k) = std::move(text);
}

void padAdvances(AdvanceList& list, std::size_t count) {
    while (list.size() < count)
        list.push_back("0");
}

std::string withAdvance(std::string_view stored, std::size_t k, std::string text) {
    AdvanceList list = parseAdvances(stored);
    // Padding to k as well lets k pass twelve: k = 15 on the default list adds "0" at 13 and 14
    // before 15 is set.
    padAdvances(list, std::max<std::size_t>(k, periodCount));
    setAdvance(list, k, std::move(text));
    return joinAdvances(list);
}

} // namespace core
