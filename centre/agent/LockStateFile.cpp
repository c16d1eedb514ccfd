#include "LockStateFile.h"

#include "AtomicFile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace agent {
namespace {

const QString kLockField = QStringLiteral("lock");

// The file's bytes, at most one more than kMaxLockStateFile; on failure the
// error, with ENOENT for a file that is not there.
std::optional<std::string> ReadBounded(const std::filesystem::path& file, std::error_code& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    std::string bytes(kMaxLockStateFile + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error.assign(errno, std::generic_category());
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

LockState Unreadable(const std::string& problem) {
    return {LockState::Kind::Unreadable, std::nullopt, problem};
}

} // namespace

std::filesystem::path LockStateFileIn(const std::filesystem::path& folder,
                                      const std::string& name) {
    return folder / (name + ".json");
}

LockState ReadLockState(const std::filesystem::path& file) {
    std::error_code error;
    const auto bytes = ReadBounded(file, error);
    if (!bytes) {
        if (error == std::errc::no_such_file_or_directory) {
            return {};
        }
        return Unreadable(error.message());
    }
    if (bytes->size() > kMaxLockStateFile) {
        return Unreadable("longer than " + std::to_string(kMaxLockStateFile) + " bytes");
    }
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes));
    if (!json.isObject() || !json.object().contains(kLockField)) {
        return Unreadable("not the agent's state (a JSON object with \"lock\")");
    }
    const QJsonValue lock = json.object().value(kLockField);
    if (lock.isNull()) {
        return {LockState::Kind::Kept, std::nullopt, {}};
    }
    auto held = HolderOfDocument(
        QJsonDocument(lock.toObject()).toJson(QJsonDocument::Compact).toStdString());
    if (!lock.isObject() || !held) {
        return Unreadable("its \"lock\" has no \"by\", \"reason\" and \"since\"");
    }
    return {LockState::Kind::Kept, std::move(held), {}};
}

std::optional<std::string> WriteLockState(const std::filesystem::path& file,
                                          const std::optional<LockHolder>& held) {
    const std::string text =
        "{\"lock\":" + (held ? LockDocumentOf(*held) : std::string("null")) + "}\n";
    if (const std::error_code error = profile::detail::ReplaceFileAtomically(file, text)) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace agent
