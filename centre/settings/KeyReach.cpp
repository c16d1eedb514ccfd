#include "KeyReach.h"

#include <algorithm>
#include <deque>
#include <set>

namespace centre::settings {

namespace {

// What the presses of a group's rows can change: the option rows' values,
// and the output format's class byte, which a step sets beside the index.
std::vector<int> Signature(const PageRecords& records, KeyGroup group) {
    std::vector<int> signature;
    for (const KeyInfo& key : Keys()) {
        if (key.group == group && key.kind == KeyKind::Option) {
            signature.push_back(key.value(records).value_or(-1));
        }
    }
    if (group == KeyGroup::VideoOutput) {
        signature.push_back(records.video.Values().formatClass);
    }
    return signature;
}

bool Shows(const PageRecords& records, const WantedRow& row) {
    return row.key->value(records) == std::optional<int>(row.code);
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

std::vector<std::uint8_t> AllowedCodes(const KeyInfo& key, const PageRecords& records) {
    std::set<std::uint8_t> codes;
    if (key.kind != KeyKind::Option || !key.writable) {
        return {};
    }
    const KeyInfo* rows[] = {&key};
    for (const PageRecords& reached : ReachableRecords(records, rows)) {
        const std::optional<int> code = key.value(reached);
        if (code && key.Settable(static_cast<std::uint8_t>(*code))) {
            codes.insert(static_cast<std::uint8_t>(*code));
        }
    }
    // In the order the row's choices are listed.
    std::vector<std::uint8_t> ordered;
    for (const KeyChoice& choice : key.choices) {
        if (codes.contains(choice.code)) {
            ordered.push_back(choice.code);
        }
    }
    return ordered;
}

std::optional<PageRecords> Reach(const PageRecords& from, const std::vector<WantedRow>& wanted) {
    if (wanted.empty()) {
        return from;
    }
    std::vector<const KeyInfo*> rows;
    for (const WantedRow& row : wanted) {
        rows.push_back(row.key);
    }
    const std::vector<PageRecords> reached = ReachableRecords(from, rows);
    const auto showsWanted = [&wanted](const PageRecords& records) {
        return std::ranges::all_of(
            wanted, [&records](const WantedRow& row) { return Shows(records, row); });
    };
    const auto keepsTheOthers = [&](const PageRecords& records) {
        for (const KeyInfo& key : Keys()) {
            if (key.group == rows.front()->group && key.kind == KeyKind::Option &&
                std::ranges::find(rows, &key) == rows.end() &&
                key.value(records) != key.value(from)) {
                return false;
            }
        }
        return true;
    };
    const PageRecords* fewestPresses = nullptr;
    for (const PageRecords& records : reached) {
        if (!showsWanted(records)) {
            continue;
        }
        if (keepsTheOthers(records)) {
            return records;
        }
        if (fewestPresses == nullptr) {
            fewestPresses = &records;
        }
    }
    return fewestPresses ? std::optional(*fewestPresses) : std::nullopt;
}

} // namespace centre::settings
