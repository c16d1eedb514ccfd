// BoxSession's checks and changes: KEY=VALUE assignments turned into the
// pages' rows and Apply sequences, page by page as a user steps through
// them: each page (the video setting page's two sub-pages counting as two)
// in the order its first key is named, each one's rows brought to the
// values given with its own buttons, then its Apply. A page whose load reads
// what an earlier page's Apply wrote is loaded again before its turn, as
// the window loads a page when it is entered: the genlock page finds the
// output format and the audio page the input source that the video page
// wrote, the video page the genlock mode that the genlock page wrote.

#include "BoxSession.h"
#include "KeyReach.h"
#include "PageRecords.h"

#include "OutputFormatTable.h"
#include "VideoSettingTables.h"

#include "BoxProtocol.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace centre::settings {

namespace {

// One assignment that passed the checks that need no box.
struct Planned {
    const KeyInfo* key;
    QString given;
    int value; // the option's code or the number
};

// Whether the load of `page` reads what the Apply of `applied` writes.
bool ReadsWritesOf(KeyGroup page, KeyGroup applied) {
    switch (applied) {
    case KeyGroup::VideoOutput: // input source (3) and output format (4)
        return page == KeyGroup::Genlock || page == KeyGroup::Audio;
    case KeyGroup::Genlock: // the genlock mode (26), for the reference filter
        return page == KeyGroup::VideoOutput;
    default:
        return false;
    }
}

QString ChoiceName(const KeyInfo& key, std::uint8_t code) {
    const std::optional<QString> text = ChoiceText(key, code);
    return text ? QStringLiteral("%1 (%2)").arg(*text).arg(code) : QString::number(code);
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
    QStringList list;
    for (const KeyChoice& choice : takes.choices) {
        list << ChoiceName(key, choice.code);
    }
    return QStringLiteral("it takes ") + list.join(QStringLiteral(", "));
}

Problem CannotBe(const KeyInfo& key, const QString& given, const KeyChoices& takes,
                 const QString& why = {}, Problem::Kind kind = Problem::Kind::Invalid) {
    QString message = QStringLiteral("%1 cannot be '%2'; %3")
                          .arg(QString::fromStdString(key.name), given, TakesText(key, takes));
    if (!why.isEmpty()) {
        message += QStringLiteral(" (") + why + QLatin1Char(')');
    }
    return {key.name, message, kind};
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

// An option's value: one of its choices by text or code, or a code of its
// row's byte that no choice names (a row holds what the box reports, and
// Apply writes it back).
std::optional<std::uint8_t> OptionCode(const KeyInfo& key, const QString& value) {
    if (const std::optional<std::uint8_t> code = ChoiceByValue(key, value)) {
        return code;
    }
    bool isNumber = false;
    const uint code = value.trimmed().toUInt(&isNumber, 10);
    if (isNumber && code <= 0xFF) {
        return static_cast<std::uint8_t>(code);
    }
    return std::nullopt;
}

// The checks that need no box: known, writable, given once, a value of the
// key's kind. Whether the box's state lets the page reach it is checked
// with the pages loaded.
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
            problems.push_back(
                {key->name, QStringLiteral("%1 is read-only").arg(name), Problem::Kind::ReadOnly});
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
        const std::optional<std::uint8_t> code = OptionCode(*key, assignment.value);
        if (!code) {
            std::vector<std::uint8_t> codes;
            for (const KeyChoice& choice : key->choices) {
                codes.push_back(choice.code);
            }
            problems.push_back(CannotBe(*key, assignment.value, ChoicesOf(*key, codes)));
            continue;
        }
        plan.push_back({key, assignment.value, *code});
    }
    return plan;
}

// The pages in the order their first key is named.
std::vector<KeyGroup> VisitOrder(const std::vector<Planned>& plan) {
    std::vector<KeyGroup> order;
    for (const Planned& planned : plan) {
        if (std::ranges::find(order, planned.key->group) == order.end()) {
            order.push_back(planned.key->group);
        }
    }
    return order;
}

// The device code of the output format the video page holds.
std::uint8_t OutputFormatCode(const PageRecords& records) {
    const OutputFormatRecord* format =
        FindOutputFormat(box::kModelTolvik, records.video.Values().formatIndex);
    return format ? format->code : records.genlock.Values().outputFormat;
}

// What the pages loaded after the Apply of `applied` find of its writes.
void FollowApply(PageRecords& records, KeyGroup applied) {
    if (applied == KeyGroup::VideoOutput) {
        records.genlock.FollowOutputFormat(OutputFormatCode(records));
        if (const InputSourceRecord* input =
                FindInputSourceByIndex(box::kModelTolvik, records.video.Values().inputIndex)) {
            records.audio.FollowInputSource(input->code);
        }
    } else if (applied == KeyGroup::Genlock) {
        records.video.FollowGenlockMode(records.genlock.Values().mode);
    }
}

// One page's turn: the records its Apply writes.
struct PageVisit {
    KeyGroup group;
    PageRecords records;
};

// The pages as the user leaves each one after setting its rows.
struct ChangeSet {
    std::vector<PageVisit> visits;
    std::vector<Problem> problems;
};

// Why the rows of one page cannot show the values given: the value a row
// cannot be brought to, or the values that cannot go together.
void ExplainUnreached(const PageRecords& page, const std::vector<const Planned*>& options,
                      std::vector<Problem>& problems) {
    const std::size_t before = problems.size();
    for (const Planned* p : options) {
        const std::vector<std::uint8_t> codes = AllowedCodes(*p->key, page);
        if (std::ranges::find(codes, p->value) == codes.end()) {
            problems.push_back(CannotBe(*p->key, p->given, ChoicesOf(*p->key, codes),
                                        p->key->narrowedBy ? p->key->narrowedBy(page) : QString(),
                                        Problem::Kind::NotAllowed));
        }
    }
    if (problems.size() != before) {
        return;
    }
    QStringList together;
    for (const Planned* p : options) {
        together << QStringLiteral("%1=%2").arg(QString::fromStdString(p->key->name), p->given);
    }
    problems.push_back({options.back()->key->name,
                        QStringLiteral("%1 cannot be set together: the page cannot show them at "
                                       "once with the box as it is now")
                            .arg(together.join(QStringLiteral(" "))),
                        Problem::Kind::NotAllowed});
}

// Steps through the pages in `order` on a copy of the records as loaded:
// each page's rows are brought to the values given (as its buttons can),
// its numbers checked against the page's limits then, and the pages loaded
// after it see what its Apply will have written.
ChangeSet PlanInOrder(const PageRecords& loaded, const std::vector<Planned>& plan,
                      const std::vector<KeyGroup>& order) {
    ChangeSet changes;
    PageRecords stepped = loaded;
    for (KeyGroup group : order) {
        std::vector<WantedRow> wanted;
        std::vector<const Planned*> options;
        std::vector<const Planned*> numbers;
        for (const Planned& p : plan) {
            if (p.key->group != group) {
                continue;
            }
            if (p.key->kind == KeyKind::Option) {
                wanted.push_back({p.key, static_cast<std::uint8_t>(p.value)});
                options.push_back(&p);
            } else {
                numbers.push_back(&p);
            }
        }
        std::optional<PageRecords> reached = Reach(stepped, wanted);
        if (!reached) {
            ExplainUnreached(stepped, options, changes.problems);
            continue;
        }
        stepped = std::move(*reached);
        for (const Planned* p : numbers) {
            const int maximum = p->key->maximumNow(stepped);
            if (p->value > maximum) {
                changes.problems.push_back(
                    CannotBe(*p->key, p->given, {{}, p->key->minimum, maximum},
                             p->key->narrowedBy ? p->key->narrowedBy(stepped) : QString(),
                             Problem::Kind::NotAllowed));
                continue;
            }
            p->key->type(stepped, p->value);
        }
        changes.visits.push_back({group, stepped});
        FollowApply(stepped, group);
    }
    return changes;
}

// Loads what the plan's pages show, as the window does before their rows
// can be changed.
void LoadPages(PageRecords& pages, BoxAccess& access, const std::vector<KeyGroup>& groups) {
    if (std::ranges::find(groups, KeyGroup::VideoOutput) != groups.end()) {
        pages.Load(KeyGroup::Info, access); // the firmware bounds the formats
    }
    for (KeyGroup group : std::set<KeyGroup>(groups.begin(), groups.end())) {
        pages.Load(group, access);
    }
}

// When the pages refuse the set in the order given: another order of the
// pages in which they take it, said as the assignments in that order. Only
// the pages that read each other's writes (video sub-page 0, genlock,
// audio) change places; the others keep theirs.
std::optional<Problem> OrderThatTakes(const PageRecords& loaded, const std::vector<Planned>& plan) {
    const std::vector<KeyGroup> given = VisitOrder(plan);
    const auto linked = [](KeyGroup group) {
        return ReadsWritesOf(group, KeyGroup::VideoOutput) ||
               ReadsWritesOf(group, KeyGroup::Genlock);
    };
    std::vector<std::size_t> places;
    std::vector<KeyGroup> moving;
    for (std::size_t k = 0; k < given.size(); ++k) {
        if (linked(given[k])) {
            places.push_back(k);
            moving.push_back(given[k]);
        }
    }
    std::ranges::sort(moving);
    do {
        std::vector<KeyGroup> order = given;
        for (std::size_t k = 0; k < places.size(); ++k) {
            order[places[k]] = moving[k];
        }
        if (order == given || !PlanInOrder(loaded, plan, order).problems.empty()) {
            continue;
        }
        QStringList named;
        for (KeyGroup group : order) {
            for (const Planned& p : plan) {
                if (p.key->group == group) {
                    named << QStringLiteral("%1=%2").arg(QString::fromStdString(p.key->name),
                                                         p.given);
                }
            }
        }
        return Problem{plan.front().key->name,
                       QStringLiteral("the pages take them in another order: %1 (each page is "
                                      "applied in the order its first key is named)")
                           .arg(named.join(QStringLiteral(" "))),
                       Problem::Kind::NotAllowed};
    } while (std::ranges::next_permutation(moving).found);
    return std::nullopt;
}

ChangeSet PlanChanges(PageRecords& pages, BoxAccess& access, const std::vector<Planned>& plan) {
    const std::vector<KeyGroup> order = VisitOrder(plan);
    LoadPages(pages, access, order);
    ChangeSet changes = PlanInOrder(pages, plan, order);
    if (!changes.problems.empty()) {
        if (std::optional<Problem> other = OrderThatTakes(pages, plan)) {
            changes.problems.push_back(std::move(*other));
        }
    }
    return changes;
}

} // namespace

std::vector<Problem> CheckWithoutBox(const std::vector<Assignment>& assignments) {
    std::vector<Problem> problems;
    PlanAssignments(assignments, problems);
    return problems;
}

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
    std::vector<KeyGroup> applied;
    for (const PageVisit& visit : changes.visits) {
        const PageRecords& page = visit.records;
        // Entered after the Apply of a page whose writes it reads: loaded
        // again, as the window loads a page when it is entered.
        const bool reload = std::ranges::any_of(
            applied, [&visit](KeyGroup before) { return ReadsWritesOf(visit.group, before); });
        if (reload) {
            pages.Load(visit.group, access);
        }
        switch (visit.group) {
        case KeyGroup::VideoOutput:
            pages.video = page.video;
            pages.video.ApplySettingsPage(access, box::kModelTolvik);
            break;
        case KeyGroup::VideoPicture:
            pages.video = page.video;
            pages.video.ApplyPicturePage(access);
            break;
        case KeyGroup::Genlock: {
            if (reload) {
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
        applied.push_back(visit.group);
    }
    pages.ForgetEdits();
    for (int source : access.RefusedWrites()) {
        outcome.refusedWrites.push_back(SourceName(source, true));
    }
    return outcome;
}

} // namespace centre::settings
