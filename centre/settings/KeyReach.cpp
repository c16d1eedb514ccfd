#include "KeyReach.h"

#include <algorithm>
#include <set>

namespace centre::settings {

namespace {

// A row's state as its presses change it: its value, and for the output
// format row the class byte its steps set beside the index.
std::vector<int> RowState(const KeyInfo& key, const PageRecords& records) {
    static const KeyInfo* const format = FindKey(kKeyOutputFormat);
    std::vector<int> state{key.value(records).value_or(-1)};
    if (&key == format) {
        state.push_back(records.video.Values().formatClass);
    }
    return state;
}

// What the presses of a group's rows can change.
std::vector<int> Signature(const PageRecords& records, KeyGroup group) {
    std::vector<int> signature;
    for (const KeyInfo& key : Keys()) {
        if (key.group == group && key.kind == KeyKind::Option) {
            const std::vector<int> state = RowState(key, records);
            signature.insert(signature.end(), state.begin(), state.end());
        }
    }
    return signature;
}

bool Shows(const PageRecords& records, const WantedRow& row) {
    return row.key->value(records) == std::optional<int>(row.code);
}

bool IsWanted(const KeyInfo& key, const std::vector<WantedRow>& wanted) {
    return std::ranges::any_of(wanted, [&key](const WantedRow& row) { return row.key == &key; });
}

// Whether `records` leaves the rows the wanted ones do not name as they are
// in `from` (a detour over a row must come back to where it was).
bool KeepsTheOthers(const PageRecords& records, const PageRecords& from, KeyGroup group,
                    const std::vector<WantedRow>& wanted) {
    for (const KeyInfo& key : Keys()) {
        if (key.group == group && key.kind == KeyKind::Option && !IsWanted(key, wanted) &&
            RowState(key, records) != RowState(key, from)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<PageRecords> ReachableRecords(const PageRecords& from,
                                          std::span<const KeyInfo* const> rows) {
    if (rows.empty()) {
        return {from};
    }
    const KeyGroup group = rows.front()->group;
    std::vector<PageRecords> reached{from};
    std::set<std::vector<int>> seen{Signature(from, group)};
    // Breadth first: every state is reached with the fewest presses.
    for (std::size_t next = 0; next < reached.size(); ++next) {
        for (const KeyInfo* row : rows) {
            for (RowPress press : row->presses(reached[next])) {
                PageRecords pressed = reached[next];
                press(pressed);
                if (seen.insert(Signature(pressed, group)).second) {
                    reached.push_back(std::move(pressed));
                }
            }
        }
    }
    return reached;
}

std::vector<const KeyInfo*> PageRows(KeyGroup group) {
    std::vector<const KeyInfo*> rows;
    for (const KeyInfo& key : Keys()) {
        if (key.group == group && key.kind == KeyKind::Option && key.writable) {
            rows.push_back(&key);
        }
    }
    return rows;
}

std::vector<std::uint8_t> AllowedCodes(const KeyInfo& key, const PageRecords& records) {
    if (key.kind != KeyKind::Option || !key.writable) {
        return {};
    }
    std::set<std::uint8_t> codes;
    const auto collect = [&](const PageRecords& reached) {
        if (const std::optional<int> code = key.value(reached)) {
            codes.insert(static_cast<std::uint8_t>(*code));
        }
    };
    // Its own button, whatever the couplings change beside it.
    const KeyInfo* alone[] = {&key};
    for (const PageRecords& reached : ReachableRecords(records, alone)) {
        collect(reached);
    }
    // Every button of the page, coming back to the other rows as they are.
    const std::vector<WantedRow> named{{&key, 0}};
    for (const PageRecords& reached : ReachableRecords(records, PageRows(key.group))) {
        if (KeepsTheOthers(reached, records, key.group, named)) {
            collect(reached);
        }
    }
    std::vector<std::uint8_t> ordered;
    for (const KeyChoice& choice : key.choices) {
        if (codes.erase(choice.code) > 0) {
            ordered.push_back(choice.code);
        }
    }
    ordered.insert(ordered.end(), codes.begin(), codes.end());
    return ordered;
}

std::optional<PageRecords> Reach(const PageRecords& from, const std::vector<WantedRow>& wanted) {
    if (wanted.empty()) {
        return from;
    }
    const KeyGroup group = wanted.front().key->group;
    const auto showsWanted = [&wanted](const PageRecords& records) {
        return std::ranges::all_of(
            wanted, [&records](const WantedRow& row) { return Shows(records, row); });
    };
    for (const PageRecords& records : ReachableRecords(from, PageRows(group))) {
        if (showsWanted(records) && KeepsTheOthers(records, from, group, wanted)) {
            return records;
        }
    }
    std::vector<const KeyInfo*> rows;
    for (const WantedRow& row : wanted) {
        rows.push_back(row.key);
    }
    for (const PageRecords& records : ReachableRecords(from, rows)) {
        if (showsWanted(records)) {
            return records;
        }
    }
    return std::nullopt;
}

} // namespace centre::settings
