#include "BoxAccess.h"

#include <algorithm>

namespace centre {

bool BoxAccess::ReadBytes(std::uint8_t id, std::uint8_t index, std::vector<std::uint8_t>& bytes) {
    const auto key = std::make_tuple(id, index, bytes.size());
    if (m_memory == Memory::Remember) {
        if (const auto it = m_remembered.find(key); it != m_remembered.end()) {
            if (!it->second) {
                return false;
            }
            bytes = *it->second;
            return true;
        }
    }
    std::vector<std::uint8_t> answer = bytes;
    const bool read =
        TRELDA_GET_MORVIBOX_PROPERTY(m_handle, id, index, static_cast<std::uint8_t>(answer.size()),
                                     answer.data()) == box::kSdkSuccess;
    if (m_memory == Memory::Remember) {
        m_remembered[key] = read ? std::optional(answer) : std::nullopt;
    }
    if (!read) {
        NoteFailedRead(id);
        return false;
    }
    bytes = std::move(answer);
    return true;
}

bool BoxAccess::ReadProcAmp(std::array<std::uint8_t, 5>& bytes) {
    if (m_memory == Memory::Remember && m_procAmp) {
        if (!*m_procAmp) {
            return false;
        }
        bytes = **m_procAmp;
        return true;
    }
    std::array<std::uint8_t, 5> answer = bytes;
    const bool read = TRELDA_GET_MORVIBOX_PROC_AMP(m_handle, &answer[0], &answer[1], &answer[2],
                                                   &answer[3], &answer[4]) == box::kSdkSuccess;
    if (m_memory == Memory::Remember) {
        m_procAmp = read ? std::optional(answer) : std::nullopt;
    }
    if (!read) {
        NoteFailedRead(kProcAmpSource);
        return false;
    }
    bytes = answer;
    return true;
}

void BoxAccess::WriteProcAmp(std::uint32_t code, std::uint8_t value) {
    m_remembered.clear();
    m_procAmp.reset();
    if (TRELDA_SET_VIDEO_PROC_AMP(m_handle, 0, code, value) != box::kSdkSuccess) {
        m_refusedWrites.push_back(kProcAmpSource);
    }
}

void BoxAccess::NoteFailedRead(int source) {
    if (!ReadFailed(source)) {
        m_failedReads.push_back(source);
    }
}

bool BoxAccess::ReadFailed(int source) const {
    return std::find(m_failedReads.begin(), m_failedReads.end(), source) != m_failedReads.end();
}

} // namespace centre
