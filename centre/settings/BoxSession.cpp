#include "BoxSession.h"

#include "KeyReach.h"
#include "PageRecords.h"

#include "BoxProtocol.h"
#include "BoxRecognition.h"

#include <algorithm>
#include <map>
#include <set>

namespace centre::settings {

namespace {

// The value of a key from the records as loaded.
KeyValue ValueOf(const KeyInfo& key, const PageRecords& records) {
    KeyValue value;
    value.key = key.name;
    if (key.kind == KeyKind::Text) {
        value.text = key.text(records);
        return value;
    }
    value.code = key.value(records);
    if (value.code) {
        value.text =
            key.kind == KeyKind::Number
                ? QString::number(*value.code)
                : ChoiceText(key, static_cast<std::uint8_t>(*value.code)).value_or(QString());
    }
    return value;
}

// The loads a key needs: its page's, and the information page's for the
// firmware that bounds the output formats.
std::set<KeyGroup> LoadsOf(const KeyInfo& key) {
    if (key.group == KeyGroup::VideoOutput) {
        return {KeyGroup::Info, KeyGroup::VideoOutput};
    }
    return {key.group};
}

} // namespace

QString SourceName(int source, bool write) {
    if (source == BoxAccess::kProcAmpSource) {
        return write ? QStringLiteral("proc amp write") : QStringLiteral("proc amp read");
    }
    return QStringLiteral("%1 of property %2").arg(write ? "write" : "read").arg(source);
}

BoxSession::BoxSession(box::BoxHandle handle, box::Identification identity)
    : m_handle(handle), m_identity(identity), m_pages(std::make_unique<PageRecords>()) {}

BoxSession::~BoxSession() = default;

OpenResult BoxSession::Open() {
    const box::FoundBox found = box::FindBox(box::AskWithoutBox::No);
    switch (found.recognised.outcome) {
    case box::Recognition::NoBox:
        return {nullptr, QStringLiteral("no box answers")};
    case box::Recognition::Unidentified:
        return {nullptr, QStringLiteral("the box does not say what it is (identification read "
                                        "failed)")};
    case box::Recognition::OtherModel:
        return {nullptr, QStringLiteral("the box is a model %1, not a model %2")
                             .arg(found.recognised.identity->model)
                             .arg(box::kModelTolvik)};
    case box::Recognition::Tolvik:
        break;
    }
    return {std::unique_ptr<BoxSession>(new BoxSession(found.handle, *found.recognised.identity)),
            {}};
}

std::vector<KeyValue> BoxSession::Read(const std::vector<std::string>& names) {
    std::vector<const KeyInfo*> keys;
    for (const KeyInfo& key : Keys()) {
        if (names.empty() || std::ranges::find(names, key.name) != names.end()) {
            keys.push_back(&key);
        }
    }
    std::set<KeyGroup> groups;
    for (const KeyInfo* key : keys) {
        groups.insert(key->group);
    }
    BoxAccess access(m_handle, BoxAccess::Memory::Remember);
    for (KeyGroup group : groups) {
        m_pages->Load(group, access);
    }
    std::vector<KeyValue> values;
    for (const KeyInfo* key : keys) {
        KeyValue value = ValueOf(*key, *m_pages);
        for (const int source : key->reads) {
            if (access.ReadFailed(source)) {
                value.answered = false;
                value.problem = SourceName(source, false);
                break;
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

KeyChoices BoxSession::Choices(const std::string& name) {
    const KeyInfo* key = FindKey(name);
    if (key == nullptr || !key->writable) {
        return {};
    }
    BoxAccess access(m_handle, BoxAccess::Memory::Remember);
    for (KeyGroup group : LoadsOf(*key)) {
        m_pages->Load(group, access);
    }
    KeyChoices takes;
    takes.minimum = key->minimum;
    takes.maximum = key->maximumNow ? key->maximumNow(*m_pages) : key->maximum;
    for (std::uint8_t code : AllowedCodes(*key, *m_pages)) {
        takes.choices.push_back({code, ChoiceText(*key, code).value_or(QString())});
    }
    return takes;
}

std::vector<KeyAllowed> BoxSession::AllowedNow() {
    BoxAccess access(m_handle, BoxAccess::Memory::Remember);
    std::set<KeyGroup> groups;
    for (const KeyInfo& key : Keys()) {
        groups.merge(LoadsOf(key));
    }
    for (KeyGroup group : groups) {
        m_pages->Load(group, access);
    }
    return Allowed();
}

std::vector<KeyAllowed> BoxSession::Allowed() const {
    std::vector<KeyAllowed> allowed;
    for (const KeyInfo& key : Keys()) {
        KeyAllowed now{&key, AllowedCodes(key, *m_pages), key.minimum,
                       key.maximumNow ? key.maximumNow(*m_pages) : key.maximum};
        allowed.push_back(std::move(now));
    }
    return allowed;
}

InfoValues BoxSession::Info(std::vector<QString>* failures) {
    BoxAccess access(m_handle);
    const InfoValues values = m_pages->info.Load(access);
    if (failures != nullptr) {
        for (int source : access.FailedReads()) {
            failures->push_back(SourceName(source, false));
        }
    }
    return values;
}

bool BoxSession::HardwareReset() {
    BoxAccess access(m_handle);
    SystemSettings::HardwareReset(access);
    return access.RefusedWrites().empty();
}

ExportOutcome BoxSession::Export(const std::filesystem::path& file,
                                 const TransferProgress& progress) {
    Info();
    return ExportRegisters(m_handle, file, ConfigSectionName(m_pages->Firmware()), progress);
}

ImportOutcome BoxSession::Import(const std::filesystem::path& file,
                                 const TransferProgress& progress) {
    Info();
    return ImportRegisters(m_handle, file, ConfigSectionName(m_pages->Firmware()), progress);
}

ExportOutcome BoxSession::Export(profile::ProfileDocument& document,
                                 const TransferProgress& progress) {
    Info();
    return ExportRegisters(m_handle, document, ConfigSectionName(m_pages->Firmware()), progress);
}

ImportOutcome BoxSession::Import(const profile::ProfileDocument& document,
                                 const TransferProgress& progress) {
    Info();
    return ImportRegisters(m_handle, document, ConfigSectionName(m_pages->Firmware()), progress);
}

} // namespace centre::settings
