#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace keldaro
{
// A juce::InputStream over a file opened once. Everything it tells about the file comes from
// the open descriptor, never from the path: a file moved, renamed or deleted while it is read
// stays whole, and one cut short meanwhile ends where it really ends now. Streams made by clone
// share the descriptor and keep their own positions (every read is a pread), so that a second
// reader can look at the same file without disturbing the first.
class DescriptorInputStream : public juce::InputStream
{
public:
    // Opens the path for reading only when it is a regular file, never waiting on it
    // (platform::RegularFile). On failure null, and the reason: what is there instead ("it is a
    // pipe, not a file"; *notAFile is then set), or why nothing could be opened.
    static std::unique_ptr<DescriptorInputStream> open (const juce::File& file, juce::String& reason,
                                                        bool* notAFile = nullptr);

    ~DescriptorInputStream() override;

    // Another stream on the same open file, at position 0.
    std::unique_ptr<DescriptorInputStream> clone() const;

    // The size of the open file now (fstat); -1 when it cannot be had.
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int numBytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    // "" for a regular file's mode (st_mode); otherwise what it is, e.g. "it is a folder".
    static juce::String describeFileType (unsigned int mode);

    // Why the last read or size query failed, as the system says it ("Input/output error"),
    // or "" when none has failed.
    juce::String getLastError() const;

    // A reader's account of a failed read on `input` when the file itself failed it ("the
    // file can no longer be read (Input/output error)"), or "" when it did not, or when
    // `input` is no DescriptorInputStream.
    static juce::String describeReadFailure (juce::InputStream* input);

private:
    struct Descriptor;

    explicit DescriptorInputStream (std::shared_ptr<Descriptor> descriptor);

    std::shared_ptr<Descriptor> descriptor;
    juce::int64 position = 0;
    int lastError = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};
} // namespace keldaro
