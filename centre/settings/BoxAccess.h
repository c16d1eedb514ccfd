#pragma once
// Every SDK call the settings make goes through here. Property reads count
// only when the SDK returns 1 (the caller's bytes are left as they were
// otherwise); the results of writes are not looked at.
//
// It also keeps which reads did not answer and which writes the box
// refused, for the commands to report; the pages do not look.
//
// A BoxAccess may remember its property reads: then each (id, index,
// length) is asked of the box once, and later reads of it get the same
// answer. Reading every setting of the box with one remembering access makes
// each of the pages' load reads once. A write forgets what was remembered.

#include "BoxTypes.h"
#include "TreldaSdk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace centre {

class BoxAccess {
public:
    enum class Memory { Forget, Remember };

    explicit BoxAccess(box::BoxHandle handle, Memory memory = Memory::Forget)
        : m_handle(handle), m_memory(memory) {}

    box::BoxHandle Handle() const { return m_handle; }

    // Reads property (id, index) with the length of `bytes`; on failure
    // `bytes` is left as it was and false is returned.
    template <std::size_t N>
    bool Read(std::uint8_t id, std::uint8_t index, std::array<std::uint8_t, N>& bytes) {
        static_assert(N > 0 && N <= 255, "a property length is one byte");
        std::vector<std::uint8_t> answer(bytes.begin(), bytes.end());
        if (!ReadBytes(id, index, answer)) {
            return false;
        }
        std::copy(answer.begin(), answer.end(), bytes.begin());
        return true;
    }

    // Writes `bytes` to property (id, index); the SDK's answer is ignored.
    template <std::size_t N>
    void Write(std::uint8_t id, std::uint8_t index, std::array<std::uint8_t, N> bytes) {
        static_assert(N > 0 && N <= 255, "a property length is one byte");
        m_remembered.clear();
        m_procAmp.reset();
        if (TRELDA_SET_MORVIBOX_PROPERTY(m_handle, id, index, static_cast<std::uint8_t>(N),
                                         bytes.data()) != box::kSdkSuccess) {
            m_refusedWrites.push_back(id);
        }
    }

    // The five picture bytes in one call (brightness, contrast, hue,
    // saturation, sharpness); false, and `bytes` as they were, on failure.
    bool ReadProcAmp(std::array<std::uint8_t, 5>& bytes);
    // One proc amp value by code (box::ProcAmpCode).
    void WriteProcAmp(std::uint32_t code, std::uint8_t value);

    // The property ids whose reads did not answer, kProcAmpSource for the
    // picture read; each once, in the order they first failed.
    static constexpr int kProcAmpSource = -1;
    const std::vector<int>& FailedReads() const { return m_failedReads; }
    bool ReadFailed(int source) const;
    // The property ids (kProcAmpSource: a proc amp value) the box refused
    // to write, in order.
    const std::vector<int>& RefusedWrites() const { return m_refusedWrites; }

private:
    void NoteFailedRead(int source);
    bool ReadBytes(std::uint8_t id, std::uint8_t index, std::vector<std::uint8_t>& bytes);

    box::BoxHandle m_handle;
    Memory m_memory;
    // (id, index, length) -> the answer, or nullopt for a failed read.
    std::map<std::tuple<std::uint8_t, std::uint8_t, std::size_t>,
             std::optional<std::vector<std::uint8_t>>>
        m_remembered;
    std::optional<std::optional<std::array<std::uint8_t, 5>>> m_procAmp;
    std::vector<int> m_failedReads;
    std::vector<int> m_refusedWrites;
};

} // namespace centre
