/*
 * Checks what an export leaves on disk, whether it succeeds, is refused, fails or is abandoned.
 * The tests work on real files in a temporary folder. Some run a whole export through renderFile;
 * others drive ExportTarget by open, createStream, writing, letting the stream go, then commit.
 * That order matters, because the last buffered bytes are written only when the stream is
 * destroyed. Two tests feed a bare DescriptorOutputStream to JUCE's WAV writer and compare bytes,
 * and the last one runs in a child process.
 */
#include "engine/export/DescriptorOutputStream.h"
#include "engine/export/ExportTarget.h"
#include "tests/engine/export/ExportFixtures.h"
#include "tests/support/Signals.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keldaro;
using namespace keldaro::test;

namespace
{
using Temporary = ExportTarget::Temporary;

constexpr Temporary bothKinds[] = { Temporary::unnamedWhereSupported, Temporary::named };

const char* kindName (Temporary kind)
{
    return kind == Temporary::named ? "named temporary" : "unnamed temporary";
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// The type bits of a path itself (a link is not followed), or 0 when nothing is there.
mode_t typeOf (const juce::File& file)
{
    // lstat looks at the path itself, so a link gives S_IFLNK even when it leads to a regular
    // file. With stat the tests could not tell a kept link from one that was replaced. 0 equals
    // none of the S_IF types, so a vanished path cannot pass for the expected one.
    struct stat status {};
    return ::lstat (pathOf (file).c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

juce::String linkDestination (const juce::File& link)
{
    // readlink adds no terminating zero, so the returned length marks the end of the text. The
    // text is what the link stores, unresolved: a relative link reads back as "exports/real.wav".
    // On failure the length is -1 and the result an empty string.
    char buffer[4096] = {};
    const auto length = ::readlink (pathOf (link).c_str(), buffer, sizeof (buffer) - 1);
    return length < 0 ? juce::String() : juce::String::fromUTF8 (buffer, (int) length);
}

class ExportTargetTest : public ::testing::Test
{
protected:
    TempFolder folder;

    juce::File voiceFile (const juce::String& name, juce::int64 frames = 20000)
    {
        auto file = folder.file (name);
        EXPECT_TRUE (writeWav (file, 48000.0, 2, frames,
                               [] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, 48000.0); }));
        return file;
    }
};
} // namespace

TEST_F (ExportTargetTest, TargetsThatAreNoRegularFileAreRefusedAndLeftAlone)
{
    const auto source = voiceFile ("take.wav");

    const auto directory = folder.file ("a folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    ASSERT_TRUE (directory.getChildFile ("inside.txt").replaceWithText ("still here"));

    // Nobody reads from this pipe, so an ordinary blocking open for writing would wait without
    // end. The type must be known before the path is opened.
    const auto fifo = folder.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pathOf (fifo).c_str(), 0644), 0);

    // A link to the null device: whoever runs the test, /dev/null must come through untouched.
    const auto nullLink = folder.file ("null.wav");
    ASSERT_EQ (::symlink ("/dev/null", pathOf (nullLink).c_str()), 0);

    const auto missingLink = folder.file ("dangling.wav");
    ASSERT_EQ (::symlink ("nowhere/gone.wav", pathOf (missingLink).c_str()), 0);

    // A device node of our own and a socket, where the system lets the test make them.
    const auto device = folder.file ("device.wav");
    const auto haveDevice = ::mknod (pathOf (device).c_str(), S_IFCHR | 0600, makedev (1, 3)) == 0;

    const auto socketFile = folder.file ("socket.wav");
    const auto listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = pathOf (socketFile);
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating zero
    // that strcpy also copies, and && stops before the copy when the path is too long. bind is
    // what creates the socket file.
    const auto haveSocket = listener >= 0 && socketPath.size() < sizeof (address.sun_path)
                         && (std::strcpy (address.sun_path, socketPath.c_str()),
                             ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0);

    // type is what lstat reports for the target itself, so both links expect S_IFLNK, while what
    // speaks of the thing a link leads to. With present false nothing lies at the path, and an
    // export there would have no reason to be refused.
    struct Case
    {
        juce::File target;
        mode_t type;
        const char* what;
        bool present;
    };

    const Case cases[] = {
        { directory, S_IFDIR, ": it is a folder, not a file", true },
        { fifo, S_IFIFO, ": it is a named pipe, not a file", true },
        { nullLink, S_IFLNK, ": it is a device, not a file", true },
        { missingLink, S_IFLNK, ": it is a link to a missing file", true },
        { device, S_IFCHR, ": it is a device, not a file", haveDevice },
        { socketFile, S_IFSOCK, ": it is a socket, not a file", haveSocket },
    };

    const auto before = fileNames (folder.get());

    for (const auto& c : cases)
    {
        if (! c.present)
            continue;

        SCOPED_TRACE (c.target.getFileName());
        const auto result = renderFile ({ source, c.target, {} });
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, "Could not replace " + c.target.getFullPathName() + c.what);
        EXPECT_EQ (typeOf (c.target), c.type);
        EXPECT_EQ (fileNames (folder.get()), before);
    }

    EXPECT_EQ (directory.getChildFile ("inside.txt").loadFileAsString(), "still here");
    EXPECT_EQ (linkDestination (nullLink), "/dev/null");
    EXPECT_EQ (typeOf (juce::File ("/dev/null")), (mode_t) S_IFCHR);

    if (listener >= 0)
        ::close (listener);
}

// Each round exports through one link, then checks that both links still hold their own text and
// that the new audio sits in real.wav. An export that renamed its result onto the given path would
// turn the link into a regular file and leave real.wav old.
TEST_F (ExportTargetTest, ALinkKeepsItsPlaceAndTheFileItPointsToIsReplaced)
{
    const auto source = voiceFile ("take.wav");
    const auto elsewhere = folder.file ("exports");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto real = elsewhere.getChildFile ("real.wav");
    ASSERT_TRUE (real.replaceWithText ("the export of yesterday"));

    // A relative link, and a link to that link.
    const auto link = folder.file ("link.wav");
    ASSERT_EQ (::symlink ("exports/real.wav", pathOf (link).c_str()), 0);
    const auto second = folder.file ("second link.wav");
    ASSERT_EQ (::symlink ("link.wav", pathOf (second).c_str()), 0);

    for (const auto& target : { link, second })
    {
        SCOPED_TRACE (target.getFileName());
        // Puts the text back so that the second round cannot pass on the WAV the first one wrote.
        ASSERT_TRUE (real.replaceWithText ("the export of yesterday"));

        const auto result = renderFile ({ source, target, {} });
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_EQ (result.message, "Exported " + target.getFileName());

        EXPECT_EQ (typeOf (link), (mode_t) S_IFLNK);
        EXPECT_EQ (linkDestination (link), "exports/real.wav");
        EXPECT_EQ (linkDestination (second), "link.wav");
        EXPECT_EQ (typeOf (real), (mode_t) S_IFREG);
        EXPECT_EQ (readWav (real).frames, 20000);
        EXPECT_EQ (fileNames (elsewhere), juce::StringArray ({ "real.wav" }));
        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "exports", "link.wav", "second link.wav", "take.wav" }));
    }

    // The guard against writing over the source sees through the link as well.
    const auto toSource = folder.file ("to source.wav");
    // The two paths differ as text, so the guard has to compare where they lead. The message ends
    // after the path, unlike the refusals of folders and devices, which add a reason.
    ASSERT_EQ (::symlink ("take.wav", pathOf (toSource).c_str()), 0);
    const auto sourceBytes = fileBytes (source);
    const auto result = renderFile ({ source, toSource, {} });
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Could not replace " + toSource.getFullPathName());
    EXPECT_EQ (fileBytes (source), sourceBytes);
}

TEST_F (ExportTargetTest, LongNamesFitTheNameLimitWithEitherTemporary)
{
    // 251 to 255 bytes: the name of the temporary file must be shortened to fit. The last one is
    // made of two-byte characters, so shortening it must not cut one in half.
    const juce::String accented = juce::String::fromUTF8 ("\xc3\xa9");
    juce::String twoByte;

    while (twoByte.getNumBytesAsUTF8() < 250)
        twoByte += accented;

    // In bytes these are 251 + 4 = 255, then 247 + 4 = 251, then 255 without any extension. The
    // loop above stops at 250 bytes, or 125 characters, and "x.wav" brings that to 255. The last
    // is the ordinary case.
    const juce::String names[] = {
        juce::String::repeatedString ("n", 251) + ".wav",
        juce::String::repeatedString ("n", 251).substring (0, 247) + ".wav",
        juce::String::repeatedString ("n", 255),
        twoByte + "x.wav",
        "short.wav",
    };

    for (const auto kind : bothKinds)
    {
        for (const auto& name : names)
        {
            SCOPED_TRACE (juce::String (kindName (kind)) + ", " + juce::String (name.getNumBytesAsUTF8()) + " bytes");
            ASSERT_LE (name.getNumBytesAsUTF8(), 255u);
            const auto target = folder.file (name);

            ExportTarget exportTarget (kind);
            juce::String message;
            ASSERT_TRUE (exportTarget.open (target, message)) << message;

            if (kind == Temporary::named)
            {
                const auto temporary = exportTarget.temporaryFile();
                ASSERT_TRUE (temporary.existsAsFile());
                EXPECT_LE (temporary.getFileName().getNumBytesAsUTF8(), 255u);
                EXPECT_TRUE (temporary.getFileName().contains (".part-"));
                // Whole characters only: the name reads back as the same valid UTF-8.
                EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (temporary.getFileName().toRawUTF8(), 1000));
            }

            {
                // The stream gets its own block because "new" is only 3 bytes and stays in the
                // 64-byte buffer until the stream is destroyed. The commit has to come after that.
                auto stream = exportTarget.createStream (64);
                stream->writeText ("new", false, false, nullptr);
            }

            ASSERT_TRUE (exportTarget.commit (message)) << message;
            EXPECT_EQ (target.loadFileAsString(), "new");
            EXPECT_TRUE (target.deleteFile());
            EXPECT_TRUE (fileNames (folder.get()).isEmpty()) << fileNames (folder.get()).joinIntoString (", ");
        }
    }

    // And through the whole export.
    const auto source = voiceFile ("take.wav");
    const auto target = folder.file (juce::String::repeatedString ("t", 251) + ".wav");
    const auto result = renderFile ({ source, target, {} });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (readWav (target).frames, 20000);
    EXPECT_EQ (fileNames (folder.get()).size(), 2);
}

TEST_F (ExportTargetTest, StaleTemporaryFilesNeitherBlockAnExportNorAreTouched)
{
    const auto source = voiceFile ("song source.wav");
    const auto target = folder.file ("song.wav");

    // What a hundred interrupted exports of an earlier version left behind.
    ASSERT_TRUE (folder.file ("song.part.wav").replaceWithText ("stale 1"));

    for (int i = 2; i <= 100; ++i)
        ASSERT_TRUE (folder.file ("song.part (" + juce::String (i) + ").wav").replaceWithText ("stale " + juce::String (i)));

    const auto before = fileNames (folder.get());

    const auto result = renderFile ({ source, target, {} });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_EQ (readWav (target).frames, 20000);

    auto after = fileNames (folder.get());
    // removeString drops whole matching entries, so "song source.wav" stays. What is left must
    // equal the list from before the export: nothing deleted, nothing renamed, nothing added.
    after.removeString ("song.wav");
    EXPECT_EQ (after, before);
    EXPECT_EQ (folder.file ("song.part (57).wav").loadFileAsString(), "stale 57");
}

TEST_F (ExportTargetTest, TemporaryNamesNeverCollide)
{
    const auto target = folder.file ("take.wav");
    std::vector<std::unique_ptr<ExportTarget>> open;
    std::set<juce::String> names;

    for (int i = 0; i < 64; ++i)
    {
        open.push_back (std::make_unique<ExportTarget> (Temporary::named));
        juce::String message;
        ASSERT_TRUE (open.back()->open (target, message)) << message;
        names.insert (open.back()->temporaryFile().getFileName());
    }

    // A set keeps a repeated name once, so 64 entries mean 64 different names. The folder holds 64
    // files and not 65, because take.wav does not exist before the first commit.
    EXPECT_EQ (names.size(), 64u);
    EXPECT_EQ (fileNames (folder.get()).size(), 64);

    // Each commits over the one before; the last one's text stays, and nothing else.
    for (size_t i = 0; i < open.size(); ++i)
    {
        {
            auto stream = open[i]->createStream (64);
            stream->writeText ("export " + juce::String ((int) i), false, false, nullptr);
        }

        juce::String message;
        ASSERT_TRUE (open[i]->commit (message)) << message;
    }

    EXPECT_EQ (target.loadFileAsString(), "export 63");
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take.wav" }));
}

TEST_F (ExportTargetTest, EveryFailureRemovesTheTemporaryFileAndKeepsTheTarget)
{
    const auto target = folder.file ("take.wav");

    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE (kindName (kind));
        ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));

        // Abandoned before the commit (a cancel, a failed read).
        {
            ExportTarget abandoned (kind);
            juce::String message;
            ASSERT_TRUE (abandoned.open (target, message));
            abandoned.createStream (64)->writeText ("half", false, false, nullptr);
            // Requires that the unnamed kind really is unnamed here, so the test folder must lie
            // on a file system that supports it. The folder then shows one entry, take.wav,
            // against two for the named kind.
            EXPECT_EQ (abandoned.isUnnamed(), kind != Temporary::named);
            EXPECT_EQ (fileNames (folder.get()).size(), kind == Temporary::named ? 2 : 1);
        }

        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take.wav" }));

        // The target turned into a folder while the export ran: the final move is refused.
        {
            ExportTarget late (kind);
            juce::String message;
            ASSERT_TRUE (late.open (target, message));
            late.createStream (64)->writeText ("new", false, false, nullptr);
            // The swap comes after open has accepted the target, so the refusal has to come from a
            // check made in commit.
            ASSERT_TRUE (target.deleteFile());
            ASSERT_TRUE (target.createDirectory());

            EXPECT_FALSE (late.commit (message));
            EXPECT_EQ (message, "Could not replace " + target.getFullPathName() + ": it is a folder, not a file");
            EXPECT_TRUE (target.isDirectory());
            // late is still alive at this point, so it is the failed commit that removed the
            // temporary file, not the destructor.
            EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take.wav" }));
            ASSERT_TRUE (target.deleteRecursively());
        }

        // The folder went away: the final move fails and says so.
        {
            const auto sub = folder.file ("sub");
            ASSERT_TRUE (sub.createDirectory());
            ExportTarget orphan (kind);
            juce::String message;
            ASSERT_TRUE (orphan.open (sub.getChildFile ("x.wav"), message));
            orphan.createStream (64)->writeText ("new", false, false, nullptr);

            if (kind == Temporary::named)
            {
                ASSERT_TRUE (orphan.temporaryFile().deleteFile());
            }

            ASSERT_TRUE (sub.deleteRecursively());
            EXPECT_FALSE (orphan.commit (message));
            EXPECT_EQ (message, "Could not replace " + sub.getChildFile ("x.wav").getFullPathName());
            EXPECT_FALSE (sub.exists());
        }
    }
}

TEST_F (ExportTargetTest, AFailedWriteIsReportedAfterTheStreamHasGone)
{
    const auto target = folder.file ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));

    for (const auto kind : bothKinds)
    {
        SCOPED_TRACE (kindName (kind));

        // A file that may not grow past 100 bytes, as on a full disk.
        ExportTarget limited (kind);
        juce::String message;
        ASSERT_TRUE (limited.open (target, message));

        {
            // The limit is declared before the stream and so is destroyed after it. That keeps it
            // in force during the flush in the stream's destructor, which is the write that has to
            // fail.
            FileSizeLimit limit (100);
            auto stream = limited.createStream (64);
            EXPECT_TRUE (stream->writeRepeatedByte (1, 60)); // kept in the buffer
            // 60 + 60 is more than the 64 bytes of the buffer, so the first 60 go out and fit
            // under 100. The rest would end at 120. Both calls return true, so the caller has no
            // sign of the failure yet.
            EXPECT_TRUE (stream->writeRepeatedByte (2, 60)); // the first 60 written, these kept
        }                                                    // the last flush fails

        // A destructor returns nothing, so the failure has to be kept where writtenWhole and
        // commit can still find it.
        EXPECT_FALSE (limited.writtenWhole());
        EXPECT_FALSE (limited.commit (message));
        EXPECT_EQ (message, "Writing failed (disk full?)");
        EXPECT_EQ (target.loadFileAsString(), "the export of yesterday");
        EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take.wav" }));
    }
}

TEST_F (ExportTargetTest, TheStreamWritesTheSameWavAsAFileStream)
{
    // Seeks back to the header and data larger than, equal to and smaller than the buffer.
    const auto reference = folder.file ("reference.wav");
    ASSERT_TRUE (writeWav (reference, 44100.0, 2, 30011,
                           [] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, 44100.0); }));
    const auto expected = fileBytes (reference);
    const auto audio = readWav (reference);

    // A full block of 4096 frames takes 4096 * 2 channels * 3 bytes = 24576 bytes, the fourth
    // size. 16 and 1000 lie well below that, and 32768 is larger than a whole block.
    for (const size_t bufferSize : { (size_t) 1, (size_t) 16, (size_t) 1000, (size_t) 24576, (size_t) 32768 })
    {
        SCOPED_TRACE ((int) bufferSize);
        const auto file = folder.file ("out.wav");
        // O_TRUNC matters because out.wav is used again for each size: without it, bytes of the
        // previous round could cover up a write that is missing.
        const auto descriptor = ::open (pathOf (file).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE (descriptor, 0);
        auto failed = std::make_shared<bool> (false);

        {
            auto stream = std::make_unique<DescriptorOutputStream> (descriptor, bufferSize, failed);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            // The writer now owns the stream and will delete it, so the unique_ptr must let go or
            // it would be deleted twice. This comes after the null check because a failed
            // createWriterFor leaves the stream with its caller.
            stream.release();

            for (int start = 0; start < audio.frames; start += 4096)
                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio.audio, start, std::min (4096, (int) audio.frames - start)));
        }

        ::close (descriptor);
        // Read only after the block has destroyed the writer, since the last flush happens there
        // and can still fail. The descriptor stays open until then for the same reason.
        EXPECT_FALSE (*failed);
        EXPECT_EQ (fileBytes (file), expected);
    }
}

TEST_F (ExportTargetTest, AFileLongerThanTheWritebackStepIsWrittenWhole)
{
    // About 10 MB: the stream asks the kernel to start writing twice in the middle, and the WAV
    // writer then goes back to finish its header at the start.
    constexpr juce::int64 frames = 1700000;
    // 1700000 frames * 2 channels * 3 bytes are 10.2 million bytes. If the stream's writeback step
    // is ever raised, this length has to grow with it, or the middle part is no longer reached.
    const auto reference = folder.file ("reference.wav");
    ASSERT_TRUE (writeWav (reference, 48000.0, 2, frames,
                           [] (int c, juce::int64 i) { return test::sineBurstVoice (c, i, 48000.0); }));
    const auto audio = readWav (reference);

    const auto file = folder.file ("out.wav");
    const auto descriptor = ::open (pathOf (file).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE (descriptor, 0);
    auto failed = std::make_shared<bool> (false);

    {
        auto stream = std::make_unique<DescriptorOutputStream> (descriptor, 32768, failed);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio.audio, 0, (int) audio.frames));
    }

    ::close (descriptor);
    EXPECT_FALSE (*failed);
    EXPECT_EQ (fileBytes (file), fileBytes (reference));
}

TEST_F (ExportTargetTest, ASignalsCleanUpRemovesNamedTemporariesAndAllowsNoNewOnes)
{
    const auto target = folder.file ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("the export of yesterday"));

    // In a child process: the clean-up is for a process about to end.
    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // A gtest failure recorded in the child would be lost with it, so the checks are counted
        // and the count becomes the exit code. 0 means all seven held.
        int failures = 0;
        ExportTarget first (Temporary::named);
        ExportTarget unnamed (Temporary::unnamedWhereSupported);
        juce::String message;
        failures += first.open (target, message) ? 0 : 1;
        failures += unnamed.open (target, message) ? 0 : 1;
        failures += first.temporaryFile().existsAsFile() ? 0 : 1;

        ExportTarget::removeTemporaryFilesBeforeExit();
        failures += first.temporaryFile().exists() ? 1 : 0;

        // No new named file, and no commit that would need one.
        ExportTarget later (Temporary::named);
        failures += later.open (target, message) ? 1 : 0;
        failures += message == "Could not write to " + folder.get().getFullPathName() ? 0 : 1;
        // take.wav exists, and an unnamed file can be linked only to a free name. Replacing the
        // target therefore takes a named step, which is now barred.
        failures += unnamed.commit (message) ? 1 : 0;
        // _exit skips destructors and exit handlers, so the child's copies of the parent's
        // objects, the test folder among them, clean up nothing the parent still needs.
        _exit (failures);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_EQ (target.loadFileAsString(), "the export of yesterday");
    EXPECT_EQ (fileNames (folder.get()), juce::StringArray ({ "take.wav" }));
}
