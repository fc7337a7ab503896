#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace keldaro
{
// A buffered juce::OutputStream over an open file descriptor that the caller keeps owning (it
// is neither synced nor closed here). JUCE's audio writers own their stream and drop the result
// of the last flush, so every failed write or seek is also recorded in `failure`, which the
// owner of the descriptor reads once the stream has gone.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    DescriptorOutputStream (int descriptor, size_t bufferSize, std::shared_ptr<bool> failure);
    ~DescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;
    bool writeRepeatedByte (juce::uint8 byte, size_t numBytes) override;

private:
    bool flushBuffer();
    bool writeToDescriptor (const char* data, size_t numBytes);
    bool fail();

    const int descriptor;
    std::vector<char> buffer;
    size_t bytesInBuffer = 0;
    juce::int64 position = 0;
    std::shared_ptr<bool> failure;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};
} // namespace keldaro
