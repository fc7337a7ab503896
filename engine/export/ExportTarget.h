#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace keldaro
{
// The file an export replaces and the temporary file its audio goes to first, in the target's
// own folder. The temporary file is unnamed where the filesystem allows it (Linux O_TMPFILE),
// so nothing is left behind even when the process is killed; elsewhere it has a unique random
// name ("song.part-k3v9x0qz.wav", shortened so that it fits the folder's name limit). Commit
// syncs it, gives it its unique name and renames it over the target in one step, then syncs the
// folder: at every instant the target is either the earlier file or the complete new one. Every
// failure before that removes the temporary file.
//
// A target that exists must be a regular file; a link to one keeps the link and replaces the
// file it points to.
class ExportTarget
{
public:
    enum class Temporary
    {
        unnamedWhereSupported, // O_TMPFILE, or a named file where the filesystem refuses it
        named                  // always a named file (what filesystems without O_TMPFILE get)
    };

    explicit ExportTarget (Temporary kind = Temporary::unnamedWhereSupported);

    // Removes the temporary file unless it was committed.
    ~ExportTarget();

    // Checks the target and creates the temporary file. False with the reason in message:
    // "Could not replace <target>: it is a folder, not a file" (or a named pipe, a device, a
    // socket), "Could not replace <target>: it is a link to a missing file", or "Could not write
    // to <folder>" when no file can be made there.
    bool open (const juce::File& target, juce::String& message);

    // A stream over the temporary file (one at a time); it may outlive nothing but this object.
    std::unique_ptr<juce::OutputStream> createStream (size_t bufferSize);

    // False once a write or seek through a stream of this target has failed.
    bool writtenWhole() const noexcept { return ! *failure; }

    // The temporary file's name in the folder; empty while it is unnamed.
    juce::File temporaryFile() const;

    bool isUnnamed() const noexcept { return unnamed; }

    // Syncs the temporary file and moves it over the target. False with the reason in message
    // ("Writing failed (disk full?)" when the sync fails, the refusal of `open` when the target
    // has meanwhile become something other than a file, "Could not replace <target>" when the
    // final move fails); the temporary file is removed in every case.
    bool commit (juce::String& message);

    // For a process about to end on a signal, from an ordinary thread: removes the named
    // temporary files of every export in the process and lets no new one be made. A commit
    // under way finishes its rename first, so the target stays whole.
    static void removeTemporaryFilesBeforeExit();

private:
    bool createNamed();
    bool linkUnnamed();
    void removeNamed();

    Temporary kind;
    juce::File given;          // the target as the caller named it, for messages
    std::string targetPath;    // the file actually replaced (a link's destination)
    std::string folderPath;
    std::string targetName;
    std::string temporaryName; // empty while unnamed
    int folder = -1;
    int descriptor = -1;
    bool unnamed = false;
    bool committed = false;
    std::shared_ptr<bool> failure = std::make_shared<bool> (false);

    JUCE_DECLARE_NON_COPYABLE (ExportTarget)
};
} // namespace keldaro
