#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace keldaro
{
// A buffered juce::OutputStream over an open file descriptor that the caller keeps owning (it
// is neither synced nor closed here). JUCE's audio writers own their stream and drop the result
// of the last flush, so every failed write or seek is also recorded in `failure`, which the
// owner of the descriptor reads once the stream has gone. Every few megabytes it asks the
// kernel to start writing what it has so far, so that the owner's final sync has little left
// to wait for.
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
    void startWriteback();

    const int descriptor;
    std::vector<char> buffer;
    size_t bytesInBuffer = 0;
    juce::int64 position = 0;
    juce::int64 descriptorOffset = 0;  // where the descriptor itself stands
    juce::int64 writebackFrom = 0;     // the first byte the kernel was not yet asked to write
    std::shared_ptr<bool> failure;

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};
} // namespace keldaro
