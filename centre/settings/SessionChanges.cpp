// BoxSession's checks and changes: KEY=VALUE assignments turned into the
// pages' row values and Apply sequences.

#include "SessionPages.h"

#include "OutputFormatTable.h"
#include "VideoSettingTables.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace centre::settings {

namespace {

constexpr std::uint8_t kModel = box::kModelTolvik;

// The groups in the order their Apply runs: the video setting page's
// sub-pages as the user reaches them, then the other pages.
constexpr KeyGroup kApplyOrder[] = {KeyGroup::VideoOutput, KeyGroup::VideoPicture,
                                    KeyGroup::Genlock,     KeyGroup::Audio,
                                    KeyGroup::Picture,     KeyGroup::System};

// One assignment that passed the checks that need no box.
struct Planned {
    const KeyInfo* key;
    QString given;
    int value; // the option's code or the number
};

QString ChoicesText(const std::vector<KeyChoice>& choices) {
    QStringList list;
    for (const KeyChoice& choice : choices) {
        list << QStringLiteral("%1 (%2)").arg(choice.text).arg(choice.code);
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
    return QStringLiteral("it takes ") + ChoicesText(takes.choices);
}

Problem CannotBe(const KeyInfo& key, const QString& given, const KeyChoices& takes) {
    return {key.name, QStringLiteral("%1 cannot be '%2'; %3")
                          .arg(QString::fromStdString(key.name), given, TakesText(key, takes))};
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
// key's kind. A value that the box's state rules out passes here.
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
        KeyChoices widest{{}, key->minimum, key->maximum};
        if (key->kind == KeyKind::Number) {
            bool ok = false;
            const int number = assignment.value.trimmed().toInt(&ok, 10);
            if (!ok || number < key->minimum || number > key->maximum) {
                problems.push_back(CannotBe(*key, assignment.value, widest));
                continue;
            }
            plan.push_back({key, assignment.value, number});
            continue;
        }
        for (const KeyChoice& choice : key->choices) {
            if (std::ranges::find(key->settable, choice.code) != key->settable.end()) {
                widest.choices.push_back(choice);
            }
        }
        const std::optional<std::uint8_t> code = ChoiceByValue(*key, assignment.value);
        if (!code || std::ranges::find(key->settable, *code) == key->settable.end()) {
            problems.push_back(CannotBe(*key, assignment.value, widest));
            continue;
        }
        plan.push_back({key, assignment.value, *code});
    }
    return plan;
}

const Planned* Find(const std::vector<Planned>& plan, const char* name) {
    const auto it =
        std::ranges::find_if(plan, [name](const Planned& p) { return p.key->name == name; });
    return it == plan.end() ? nullptr : &*it;
}

std::set<KeyGroup> GroupsOf(const std::vector<Planned>& plan) {
    std::set<KeyGroup> groups;
    for (const Planned& planned : plan) {
        groups.insert(planned.key->group);
    }
    return groups;
}

} // namespace

// Loads what the plan's pages show, as the window does before their rows can
// be changed, then checks each value against what the key takes now.
// Returns the problems; `planned` gets the state the other checks depend on.
static std::vector<Problem> CheckWithBox(BoxSession::Pages& pages, BoxAccess& access,
                                         const std::vector<Planned>& plan) {
    const std::set<KeyGroup> groups = GroupsOf(plan);
    if (groups.contains(KeyGroup::VideoOutput)) {
        pages.Load(KeyGroup::Info, access); // the firmware bounds the formats
    }
    for (KeyGroup group : groups) {
        pages.Load(group, access);
    }

    PlannedState planned;
    if (const Planned* format = Find(plan, "video.output-format")) {
        if (auto choice = pages.video.ReachableFormat(static_cast<std::uint8_t>(format->value),
                                                      pages.Firmware())) {
            planned.formatClass = choice->formatClass;
        }
    }
    if (const Planned* mode = Find(plan, "genlock.mode")) {
        planned.genlockMode = static_cast<std::uint8_t>(mode->value);
    }

    std::vector<Problem> problems;
    for (const Planned& p : plan) {
        const KeyChoices takes = pages.Takes(*p.key, planned);
        const bool allowed = p.key->kind == KeyKind::Number
                                 ? p.value >= takes.minimum && p.value <= takes.maximum
                                 : std::ranges::any_of(takes.choices, [&p](const KeyChoice& c) {
                                       return c.code == p.value;
                                   });
        if (!allowed) {
            problems.push_back(CannotBe(*p.key, p.given, takes));
        }
    }
    return problems;
}

std::vector<Problem> BoxSession::Check(const std::vector<Assignment>& assignments) {
    std::vector<Problem> problems;
    const std::vector<Planned> plan = PlanAssignments(assignments, problems);
    if (!problems.empty()) {
        return problems;
    }
    BoxAccess access(m_handle, BoxAccess::Memory::Remember);
    return CheckWithBox(*m_pages, access, plan);
}

ApplyOutcome BoxSession::Apply(const std::vector<Assignment>& assignments) {
    ApplyOutcome outcome;
    const std::vector<Planned> plan = PlanAssignments(assignments, outcome.problems);
    if (!outcome.problems.empty()) {
        return outcome;
    }
    BoxAccess access(m_handle);
    outcome.problems = CheckWithBox(*m_pages, access, plan);
    if (!outcome.problems.empty()) {
        return outcome;
    }
    for (int source : access.FailedReads()) {
        outcome.failedReads.push_back(SourceName(source, false));
    }
    if (!outcome.failedReads.empty()) {
        return outcome;
    }

    const auto code = [&plan](const char* name) -> std::optional<std::uint8_t> {
        const Planned* p = Find(plan, name);
        return p ? std::optional(static_cast<std::uint8_t>(p->value)) : std::nullopt;
    };
    const std::set<KeyGroup> groups = GroupsOf(plan);
    Pages& pages = *m_pages;
    for (KeyGroup group : kApplyOrder) {
        if (!groups.contains(group)) {
            continue;
        }
        switch (group) {
        case KeyGroup::VideoOutput:
            if (auto input = code("video.input-source")) {
                pages.video.SetInputIndex(FindInputSourceByCode(kModel, *input)->index);
            }
            if (auto format = code("video.output-format")) {
                pages.video.ChooseOutputFormat(
                    *pages.video.ReachableFormat(*format, pages.Firmware()));
            }
            if (auto color = code("video.output-color")) {
                pages.video.SetColorIndex(FindOutputColorByCode(kModel, *color)->index);
            }
            pages.video.ApplySettingsPage(access, kModel);
            break;
        case KeyGroup::VideoPicture:
            if (auto superRes = code("video.super-resolution")) {
                pages.video.SetSuperRes(*superRes);
            }
            if (auto aspect = code("video.aspect-ratio")) {
                pages.video.SetAspect(*aspect);
            }
            if (auto levelB = code("video.3g-level-b")) {
                pages.video.SetLevelB(*levelB);
            }
            pages.video.ApplyPicturePage(access);
            break;
        case KeyGroup::Genlock: {
            if (auto mode = code("genlock.mode")) {
                pages.genlock.SetMode(*mode);
            }
            if (auto termination = code("genlock.termination")) {
                pages.genlock.SetTermination(*termination);
            }
            // The delays as the page's edit boxes hold them: loaded, or typed.
            const auto delays = [&] {
                GenlockDelays typed = pages.genlock.Values().delays;
                for (const char* name : {"genlock.vertical-delay", "genlock.horizontal-delay"}) {
                    if (const Planned* p = Find(plan, name)) {
                        typed[Pages::DelayAxisOf(name)] = static_cast<std::uint16_t>(p->value);
                    }
                }
                return typed;
            };
            const bool delaysGiven =
                Find(plan, "genlock.vertical-delay") || Find(plan, "genlock.horizontal-delay");
            const GenlockDelays typed = delays();
            if (pages.genlock.Apply(access, typed) == GenlockApplied::ModeFirst && delaysGiven) {
                // A new mode goes first; as on the page, "Refresh" and a
                // second "Apply" commit the delays.
                pages.genlock.Load(access);
                pages.genlock.Apply(access, typed);
            }
            break;
        }
        case KeyGroup::Audio:
            if (auto mute = code("audio.mute")) {
                pages.audio.SetMute(*mute);
            }
            if (auto source = code("audio.source")) {
                pages.audio.SetSource(*source);
            }
            if (auto level = code("audio.level-standard")) {
                pages.audio.SetLevelStandard(*level);
            }
            pages.audio.Apply(access);
            break;
        case KeyGroup::Picture:
            for (const char* name :
                 {"picture.brightness", "picture.contrast", "picture.hue", "picture.saturation"}) {
                if (auto value = code(name)) {
                    pages.picture.Send(access, Pages::PictureRowOf(name), *value);
                }
            }
            break;
        case KeyGroup::System:
            if (auto osd = code("system.osd-hide")) {
                pages.system.SetOsdHide(*osd);
            }
            if (auto noSignal = code("system.no-signal")) {
                pages.system.SetNoSignal(*noSignal);
            }
            pages.system.Apply(access);
            break;
        case KeyGroup::Info:
            break;
        }
    }
    for (int source : access.RefusedWrites()) {
        outcome.refusedWrites.push_back(SourceName(source, true));
    }
    return outcome;
}

} // namespace centre::settings
