// BoxSession's checks and changes: KEY=VALUE assignments turned into the
// pages' rows and Apply sequences, page by page as a user steps through
// them: the video setting page's two sub-pages, then the genlock page
// (entered, so loaded, after the video page's Apply), audio, proc amp and
// setting.

#include "BoxSession.h"
#include "KeyReach.h"
#include "PageRecords.h"

#include "OutputFormatTable.h"

#include "BoxProtocol.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <set>

namespace centre::settings {

namespace {

// The groups in the order their Apply runs.
constexpr KeyGroup kApplyOrder[] = {KeyGroup::VideoOutput, KeyGroup::VideoPicture,
                                    KeyGroup::Genlock,     KeyGroup::Audio,
                                    KeyGroup::Picture,     KeyGroup::System};

// One assignment that passed the checks that need no box.
struct Planned {
    const KeyInfo* key;
    QString given;
    int value; // the option's code or the number
};

QString ChoicesText(const KeyInfo& key, const std::vector<std::uint8_t>& codes) {
    QStringList list;
    for (std::uint8_t code : codes) {
        list << QStringLiteral("%1 (%2)").arg(ChoiceText(key, code).value_or(QString())).arg(code);
    }
    return list.join(QStringLiteral(", "));
}

QString TakesText(const KeyInfo& key, const KeyChoices& takes) {
    if (key.kind == KeyKind::Number) {
        return QStringLiteral("it takes a whole number from %1 to %2")
            .arg(takes.minimum)
            .arg(takes.maximum);
    }
    if (takes.choices.empty()) {
        return QStringLiteral("it takes nothing with the box as it is now");
    }
    std::vector<std::uint8_t> codes;
    for (const KeyChoice& choice : takes.choices) {
        codes.push_back(choice.code);
    }
    return QStringLiteral("it takes ") + ChoicesText(key, codes);
}

Problem CannotBe(const KeyInfo& key, const QString& given, const KeyChoices& takes) {
    return {key.name, QStringLiteral("%1 cannot be '%2'; %3")
                          .arg(QString::fromStdString(key.name), given, TakesText(key, takes))};
}

KeyChoices ChoicesOf(const KeyInfo& key, const std::vector<std::uint8_t>& codes) {
    KeyChoices takes;
    for (std::uint8_t code : codes) {
        takes.choices.push_back({code, ChoiceText(key, code).value_or(QString())});
    }
    return takes;
}

QString KeyNames() {
    QStringList names;
    for (const KeyInfo& key : Keys()) {
        if (key.writable) {
            names << QString::fromStdString(key.name);
        }
    }
    return names.join(QStringLiteral(", "));
}

// The checks that need no box: known, writable, given once, a value of the
// key's kind that a set may name. A value that the box's state rules out
// passes here.
std::vector<Planned> PlanAssignments(const std::vector<Assignment>& assignments,
                                     std::vector<Problem>& problems) {
    std::vector<Planned> plan;
    std::set<std::string> seen;
    for (const Assignment& assignment : assignments) {
        const KeyInfo* key = FindKey(assignment.key);
        const QString name = QString::fromStdString(assignment.key);
        if (key == nullptr) {
            problems.push_back(
                {assignment.key, QStringLiteral("unknown key '%1'; the keys that can be set are %2")
                                     .arg(name, KeyNames())});
            continue;
        }
        if (!key->writable) {
            problems.push_back({key->name, QStringLiteral("%1 is read-only").arg(name)});
            continue;
        }
        if (!seen.insert(key->name).second) {
            problems.push_back({key->name, QStringLiteral("%1 is given twice").arg(name)});
            continue;
        }
        if (key->kind == KeyKind::Number) {
            bool ok = false;
            const int number = assignment.value.trimmed().toInt(&ok, 10);
            if (!ok || number < key->minimum || number > key->maximum) {
                problems.push_back(
                    CannotBe(*key, assignment.value, {{}, key->minimum, key->maximum}));
                continue;
            }
            plan.push_back({key, assignment.value, number});
            continue;
        }
        const std::optional<std::uint8_t> code = ChoiceByValue(*key, assignment.value);
        if (!code || !key->Settable(*code)) {
            std::vector<std::uint8_t> settable;
            for (const KeyChoice& choice : key->choices) {
                if (choice.settable) {
                    settable.push_back(choice.code);
                }
            }
            problems.push_back(CannotBe(*key, assignment.value, ChoicesOf(*key, settable)));
            continue;
        }
        plan.push_back({key, assignment.value, *code});
    }
    return plan;
}

std::set<KeyGroup> GroupsOf(const std::vector<Planned>& plan) {
    std::set<KeyGroup> groups;
    for (const Planned& planned : plan) {
        groups.insert(planned.key->group);
    }
    return groups;
}

// The device code of the output format the video page holds.
std::uint8_t OutputFormatCode(const PageRecords& records) {
    const OutputFormatRecord* format =
        FindOutputFormat(box::kModelTolvik, records.video.Values().formatIndex);
    return format ? format->code : records.genlock.Values().outputFormat;
}

// The pages as the user leaves each one after setting its rows: the records
// that its Apply writes, per group.
struct ChangeSet {
    std::map<KeyGroup, PageRecords> pages;
    std::vector<Problem> problems;
};

// Loads what the plan's pages show, as the window does before their rows
// can be changed, then steps through the pages in Apply order on a copy of
// the records: each page's rows are brought to the values given (as its
// buttons can), its numbers checked against the page's limits then, and the
// pages after it see what its Apply will have written.
ChangeSet PlanChanges(PageRecords& pages, BoxAccess& access, const std::vector<Planned>& plan) {
    const std::set<KeyGroup> groups = GroupsOf(plan);
    if (groups.contains(KeyGroup::VideoOutput)) {
        pages.Load(KeyGroup::Info, access); // the firmware bounds the formats
    }
    for (KeyGroup group : groups) {
        pages.Load(group, access);
    }

    ChangeSet changes;
    PageRecords stepped = pages;
    for (KeyGroup group : kApplyOrder) {
        if (!groups.contains(group)) {
            continue;
        }
        std::vector<WantedRow> wanted;
        std::vector<const Planned*> numbers;
        for (const Planned& p : plan) {
            if (p.key->group != group) {
                continue;
            }
            if (p.key->kind == KeyKind::Option) {
                wanted.push_back({p.key, static_cast<std::uint8_t>(p.value)});
            } else {
                numbers.push_back(&p);
            }
        }
        std::optional<PageRecords> reached = Reach(stepped, wanted);
        if (!reached) {
            // Which value the rows cannot reach, even with the other rows
            // named moving too; or which cannot go together.
            std::vector<const KeyInfo*> rows;
            for (const WantedRow& row : wanted) {
                rows.push_back(row.key);
            }
            const std::vector<PageRecords> reachable = ReachableRecords(stepped, rows);
            for (const Planned& p : plan) {
                if (p.key->group != group || p.key->kind != KeyKind::Option) {
                    continue;
                }
                std::set<std::uint8_t> codes;
                for (const PageRecords& records : reachable) {
                    if (const std::optional<int> code = p.key->value(records);
                        code && p.key->Settable(static_cast<std::uint8_t>(*code))) {
                        codes.insert(static_cast<std::uint8_t>(*code));
                    }
                }
                if (!codes.contains(static_cast<std::uint8_t>(p.value))) {
                    std::vector<std::uint8_t> ordered;
                    for (const KeyChoice& choice : p.key->choices) {
                        if (codes.contains(choice.code)) {
                            ordered.push_back(choice.code);
                        }
                    }
                    changes.problems.push_back(
                        CannotBe(*p.key, p.given, ChoicesOf(*p.key, ordered)));
                }
            }
            if (changes.problems.empty()) {
                QStringList together;
                for (const Planned& p : plan) {
                    if (p.key->group == group && p.key->kind == KeyKind::Option) {
                        together << QStringLiteral("%1=%2").arg(QString::fromStdString(p.key->name),
                                                                p.given);
                    }
                }
                changes.problems.push_back(
                    {wanted.back().key->name,
                     QStringLiteral("%1 cannot be set together: the page cannot show them at once "
                                    "with the box as it is now")
                         .arg(together.join(QStringLiteral(" ")))});
            }
            continue;
        }
        stepped = std::move(*reached);
        for (const Planned* p : numbers) {
            const int maximum = p->key->maximumNow(stepped);
            if (p->value > maximum) {
                changes.problems.push_back(
                    CannotBe(*p->key, p->given, {{}, p->key->minimum, maximum}));
                continue;
            }
            p->key->type(stepped, p->value);
        }
        changes.pages[group] = stepped;
        if (group == KeyGroup::VideoOutput) {
            // The genlock page, entered after this Apply, finds the new format.
            stepped.genlock.FollowOutputFormat(OutputFormatCode(stepped));
        }
    }
    return changes;
}

} // namespace

std::vector<Problem> BoxSession::Check(const std::vector<Assignment>& assignments) {
    std::vector<Problem> problems;
    const std::vector<Planned> plan = PlanAssignments(assignments, problems);
    if (!problems.empty()) {
        return problems;
    }
    BoxAccess access(m_handle, BoxAccess::Memory::Remember);
    return PlanChanges(*m_pages, access, plan).problems;
}

ApplyOutcome BoxSession::Apply(const std::vector<Assignment>& assignments) {
    ApplyOutcome outcome;
    const std::vector<Planned> plan = PlanAssignments(assignments, outcome.problems);
    if (!outcome.problems.empty()) {
        return outcome;
    }
    BoxAccess access(m_handle);
    ChangeSet changes = PlanChanges(*m_pages, access, plan);
    outcome.problems = std::move(changes.problems);
    if (!outcome.problems.empty()) {
        return outcome;
    }
    for (int source : access.FailedReads()) {
        outcome.failedReads.push_back(SourceName(source, false));
    }
    if (!outcome.failedReads.empty()) {
        return outcome;
    }

    PageRecords& pages = *m_pages;
    for (KeyGroup group : kApplyOrder) {
        const auto change = changes.pages.find(group);
        if (change == changes.pages.end()) {
            continue;
        }
        const PageRecords& page = change->second;
        switch (group) {
        case KeyGroup::VideoOutput:
            pages.video = page.video;
            pages.video.ApplySettingsPage(access, box::kModelTolvik);
            break;
        case KeyGroup::VideoPicture:
            pages.video = page.video;
            pages.video.ApplyPicturePage(access);
            break;
        case KeyGroup::Genlock: {
            if (changes.pages.contains(KeyGroup::VideoOutput)) {
                // Entered after the video page's Apply: loaded again.
                pages.Load(KeyGroup::Genlock, access);
                pages.genlock.SetMode(page.genlock.Values().mode);
            } else {
                pages.genlock = page.genlock;
            }
            const GenlockDelays typed = page.typedDelays.value_or(pages.genlock.Values().delays);
            if (pages.genlock.Apply(access, typed) == GenlockApplied::ModeFirst &&
                page.typedDelays) {
                // A new mode goes first; as on the page, "Refresh" and a
                // second "Apply" commit the delays.
                pages.Load(KeyGroup::Genlock, access);
                pages.genlock.Apply(access, typed);
            }
            break;
        }
        case KeyGroup::Audio:
            pages.audio = page.audio;
            pages.audio.Apply(access);
            break;
        case KeyGroup::Picture:
            for (std::size_t row = 0; row < kPictureRows; ++row) {
                if (page.movedPicture[row]) {
                    pages.picture.Send(access, static_cast<PictureRow>(row),
                                       *page.movedPicture[row]);
                }
            }
            break;
        case KeyGroup::System:
            pages.system = page.system;
            pages.system.Apply(access);
            break;
        case KeyGroup::Info:
            break;
        }
    }
    pages.ForgetEdits();
    for (int source : access.RefusedWrites()) {
        outcome.refusedWrites.push_back(SourceName(source, true));
    }
    return outcome;
}

} // namespace centre::settings
