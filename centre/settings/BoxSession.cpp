#include "BoxSession.h"

#include "SessionPages.h"

#include <algorithm>
#include <map>
#include <set>

namespace centre::settings {

namespace {

constexpr int kProcAmp = BoxAccess::kProcAmpSource;

// The reads a key's value comes from (property ids; kProcAmp for the
// picture read).
std::vector<int> SourcesOf(const std::string& key) {
    static const std::map<std::string, std::vector<int>> sources = {
        {"info.input-format", {2}},
        {"info.input-color", {2, 3, 12}},
        {"info.firmware", {0}},
        {"video.control-mode", {38}},
        {"video.input-source", {3}},
        {"video.output-color", {13}},
        {"video.output-format", {4}},
        {"video.super-resolution", {53}},
        {"video.aspect-ratio", {15}},
        {"video.3g-level-b", {29}},
        {"genlock.reference", {25}},
        {"genlock.mode", {26}},
        {"genlock.termination", {46}},
        {"genlock.vertical-delay", {27}},
        {"genlock.horizontal-delay", {27}},
        {"audio.mute", {10}},
        {"audio.source", {9}},
        {"audio.level-standard", {32}},
        {"picture.brightness", {kProcAmp}},
        {"picture.contrast", {kProcAmp}},
        {"picture.hue", {kProcAmp}},
        {"picture.saturation", {kProcAmp}},
        {"system.osd-hide", {21}},
        {"system.no-signal", {51}},
    };
    const auto it = sources.find(key);
    return it == sources.end() ? std::vector<int>{} : it->second;
}

} // namespace

QString SourceName(int source, bool write) {
    if (source == kProcAmp) {
        return write ? QStringLiteral("proc amp write") : QStringLiteral("proc amp read");
    }
    return QStringLiteral("%1 of property %2").arg(write ? "write" : "read").arg(source);
}

BoxSession::BoxSession(box::BoxHandle handle, box::Identification identity)
    : m_handle(handle), m_identity(identity), m_pages(std::make_unique<Pages>()) {}

BoxSession::~BoxSession() = default;

OpenResult BoxSession::Open() {
    const box::BoxHandle handle = TRELDA_OPEN(box::kOpenArgument);
    if (handle == box::kNoBox) {
        return {nullptr, QStringLiteral("no box answers")};
    }
    const std::optional<box::Identification> identity = box::ReadIdentification(handle);
    if (!identity) {
        return {nullptr, QStringLiteral("the box does not say what it is (identification read "
                                        "failed)")};
    }
    if (identity->model != box::kModelTolvik) {
        return {nullptr, QStringLiteral("the box is a model %1, not a model %2")
                             .arg(identity->model)
                             .arg(box::kModelTolvik)};
    }
    return {std::unique_ptr<BoxSession>(new BoxSession(handle, *identity)), {}};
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
        KeyValue value = m_pages->ValueOf(*key);
        for (int source : SourcesOf(key->name)) {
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
    if (key->group == KeyGroup::VideoOutput) {
        m_pages->Load(KeyGroup::Info, access); // the firmware bounds the formats
    }
    m_pages->Load(key->group, access);
    return m_pages->Takes(*key, {});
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
