#pragma once
// The box's settings without widgets: what the pages show and change, for
// the commands and the network agent. The same value records, load and
// apply sequences and step rules run here as on the pages, so a change made
// here sends the same SDK calls, in the same order, as the same change made
// on the page followed by "Apply".
//
// How to use it (every call runs on the caller's thread and blocks on the
// SDK; use one session from one thread at a time):
//
//   // The key catalogue: kinds, values, the reads they come from and what
//   // a user can reach (SettingKeys.h):
//   for (const settings::KeyInfo& key : settings::Keys()) {
//       key.name;        // "video.input-source"
//       key.kind;        // Option (key.choices: code + text + settable),
//                        // Number (key.minimum..key.maximum) or Text
//       key.writable;    // false for read-only keys
//   }
//
//   // A session: TRELDA_OPEN and the identification, as the window's start.
//   settings::OpenResult opened = settings::BoxSession::Open();
//   if (!opened.session) { opened.problem; }  // no box, another model...
//   settings::BoxSession& box = *opened.session;
//
//   box.Read();                          // every key (each load read once)
//   box.Read({"audio.mute", "video.output-format"});
//   box.Check({{"audio.mute", "ON"}});  // problems; nothing is written
//   box.Apply({{"audio.mute", "ON"}});  // checks all, then writes
//   box.Choices("audio.source");        // what the key takes now
//   box.AllowedNow();                    // the same for every key (KeyAllowed.h)
//   box.Info();                          // the information page's values
//   box.HardwareReset();
//   box.Export(path) / box.Import(path); // the configuration page's files
//
//   // Box arrival, departure and per-key changes: BoxWatch (BoxWatch.h),
//   // polled by the caller's timer.
//
// Values are given as the page's text (case and surrounding blanks
// forgiven) or as the choice's code in decimal; numbers in decimal.

#include "BoxAccess.h"
#include "ConfigTransfer.h"
#include "InfoReadout.h"
#include "KeyAllowed.h"
#include "SettingKeys.h"

#include "Identification.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace centre::settings {

// One key's value as read from the box.
struct KeyValue {
    std::string key;
    QString text;            // the page's text, without its padding
    std::optional<int> code; // the option's code or the number; none for texts
    bool answered = true;    // false: a read the value needs failed
    QString problem;         // when not answered: which read

    bool operator==(const KeyValue&) const = default;
};

// KEY=VALUE as given.
struct Assignment {
    std::string key;
    QString value;
};

// Why an assignment cannot be made, in a sentence that names what the key
// takes ("audio.mute cannot be 'LOUD'; it takes OFF (0), ON (1)").
struct Problem {
    enum class Kind {
        Invalid,    // an unknown key, a key given twice, a value the key never takes
        ReadOnly,   // a key nobody may set
        NotAllowed, // a value the box's state does not let the page reach now
    };
    std::string key;
    QString message;
    Kind kind = Kind::Invalid;
};

struct ApplyOutcome {
    // Not empty: nothing was written (unknown keys, values a key cannot
    // take).
    std::vector<Problem> problems;
    // Not empty: nothing was written, because reads that the page's Apply
    // depends on failed ("read of property 9"): the page would have
    // written values that are not the box's.
    std::vector<QString> failedReads;
    // Writes the box refused ("write of property 3"); the others went out.
    std::vector<QString> refusedWrites;
    bool Done() const { return problems.empty() && failedReads.empty() && refusedWrites.empty(); }
};

// What a key takes now: an option's choices (as the box's state narrows
// them), or a number's range.
struct KeyChoices {
    std::vector<KeyChoice> choices;
    int minimum = 0;
    int maximum = 0;
};

class BoxSession;

struct OpenResult {
    std::unique_ptr<BoxSession> session;
    QString problem; // when there is no session: "no box answers", ...
};

class BoxSession {
public:
    // Opens the box and reads its identification the way the window does
    // (box::FindBox); a handle that says no box is not asked. A box of
    // another model counts as no box.
    static OpenResult Open();

    box::BoxHandle Handle() const { return m_handle; }
    const box::Identification& Identity() const { return m_identity; }

    // The keys named (every key when none), in the order of Keys(). Each
    // page load that the keys need runs once, and a property that two loads
    // read is asked of the box once. Unknown names are left out.
    std::vector<KeyValue> Read(const std::vector<std::string>& keys = {});

    // Whether every assignment can be made, as the box is now (its loads
    // run, nothing is written). Empty when all can.
    std::vector<Problem> Check(const std::vector<Assignment>& assignments);

    // Checks every assignment, then makes the changes: per page (video
    // sub-page 0, sub-page 1, genlock, audio, proc amp, setting), in the
    // order its first key is named, the rows' values change as the page's
    // buttons change them, then that page's Apply runs. A page whose load
    // reads an earlier page's writes is loaded again first: after the video
    // page's Apply the genlock page finds the new output format (a delay is
    // checked against it) and the audio page the new input source; after the
    // genlock page's Apply the video page finds the new mode (Free-Run lifts
    // the reference filter). When another order would take a refused set,
    // a problem says which. A genlock delay ends committed; a proc amp value
    // goes out as the slider sends it.
    ApplyOutcome Apply(const std::vector<Assignment>& assignments);

    // What a key takes with the box as it is now (runs the key's load).
    KeyChoices Choices(const std::string& key);
    // What every key takes now (every load once).
    std::vector<KeyAllowed> AllowedNow();
    // The same with the pages as the last reading (Read()) left them.
    std::vector<KeyAllowed> Allowed() const;

    // The information page's values (one load) and the reads that failed.
    InfoValues Info(std::vector<QString>* failures = nullptr);

    // The box's hardware reset (setting page): the box restarts. False when
    // the box refused the command.
    bool HardwareReset();

    // The configuration page's export and import, into the section of the
    // box's firmware version (read from the box first).
    ExportOutcome Export(const std::filesystem::path& file, const TransferProgress& progress = {});
    ImportOutcome Import(const std::filesystem::path& file, const TransferProgress& progress = {});
    // The same on a document in memory (standard input or output).
    ExportOutcome Export(profile::ProfileDocument& document, const TransferProgress& progress = {});
    ImportOutcome Import(const profile::ProfileDocument& document,
                         const TransferProgress& progress = {});

    ~BoxSession();

private:
    BoxSession(box::BoxHandle handle, box::Identification identity);

    box::BoxHandle m_handle;
    box::Identification m_identity;
    std::unique_ptr<PageRecords> m_pages;
};

// The checks that need no box: every key known, writable and given once,
// every value one its key can ever take. Whether the box's state lets the
// page reach it is BoxSession::Check's. Empty when all pass.
std::vector<Problem> CheckWithoutBox(const std::vector<Assignment>& assignments);

// "read of property 10", "proc amp read" and the like.
QString SourceName(int source, bool write);

} // namespace centre::settings
