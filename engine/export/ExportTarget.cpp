#include "engine/export/ExportTarget.h"

#include "engine/export/DescriptorOutputStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldaro
{
namespace
{
// Every named temporary file of the process, so that a process ending on a signal can remove
// them; created once and never destroyed, as a signal may come while statics are torn down.
struct NamedTemporaries
{
    std::mutex lock;
    std::vector<std::string> paths;
    bool closed = false; // the process is ending: no new names

    static NamedTemporaries& get()
    {
        static auto* instance = new NamedTemporaries();
        return *instance;
    }

    void add (const std::string& path) { paths.push_back (path); }

    void remove (const std::string& path)
    {
        paths.erase (std::remove (paths.begin(), paths.end(), path), paths.end());
    }
};

constexpr const char* temporaryTag = ".part-";
constexpr const char* temporaryExtension = ".wav";
constexpr int randomLetters = 8;
constexpr int nameAttempts = 32;

// "song.part-k3v9x0qz.wav" for "song.wav": the target's name without its extension, shortened
// (never inside a UTF-8 character) so that the whole name fits the folder's limit.
std::string makeTemporaryName (const std::string& targetName, long nameLimit)
{
    static constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::uniform_int_distribution<int> pick (0, 35);

    std::string suffix = temporaryTag;

    for (int i = 0; i < randomLetters; ++i)
        suffix += letters[pick (device)];

    suffix += temporaryExtension;

    auto stem = juce::File (juce::String ("/") + juce::String::fromUTF8 (targetName.c_str()))
                    .getFileNameWithoutExtension()
                    .toStdString();
    const auto room = (size_t) std::max<long> (0, nameLimit - (long) suffix.size());

    if (stem.size() > room)
    {
        auto cut = room;

        while (cut > 0 && (((unsigned char) stem[cut]) & 0xC0) == 0x80)
            --cut;

        stem.resize (cut);
    }

    return stem + suffix;
}

juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))  return "a folder";
    if (S_ISFIFO (mode)) return "a named pipe";
    if (S_ISCHR (mode) || S_ISBLK (mode)) return "a device";
    if (S_ISSOCK (mode)) return "a socket";
    if (S_ISLNK (mode))  return "a link";
    return "something";
}

juce::String notAFile (const juce::File& target, mode_t mode)
{
    return "Could not replace " + target.getFullPathName() + ": it is " + describeKind (mode) + ", not a file";
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string joined (const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The name under which the process reaches one of its open files, named or not.
std::string selfPath (int descriptor)
{
    return "/proc/self/fd/" + std::to_string (descriptor);
}

void closeDescriptor (int& descriptor)
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}
} // namespace

ExportTarget::ExportTarget (Temporary kindToUse)
    : kind (kindToUse)
{
}

ExportTarget::~ExportTarget()
{
    if (! committed)
        removeNamed();

    closeDescriptor (descriptor);
    closeDescriptor (folder);
}

bool ExportTarget::open (const juce::File& target, juce::String& message)
{
    jassert (descriptor < 0 && folder < 0);

    given = target;
    targetPath = target.getFullPathName().toStdString();

    struct stat status {};

    if (::lstat (targetPath.c_str(), &status) == 0)
    {
        if (S_ISLNK (status.st_mode))
        {
            // The file the link points to is replaced; the link stays as it is.
            struct stat destination {};

            if (::stat (targetPath.c_str(), &destination) != 0)
            {
                message = "Could not replace " + given.getFullPathName() + ": it is a link to a missing file";
                return false;
            }

            if (! S_ISREG (destination.st_mode))
            {
                message = notAFile (given, destination.st_mode);
                return false;
            }

            char* resolved = ::realpath (targetPath.c_str(), nullptr);

            if (resolved == nullptr)
            {
                message = "Could not replace " + given.getFullPathName();
                return false;
            }

            targetPath = resolved;
            std::free (resolved);
        }
        else if (! S_ISREG (status.st_mode))
        {
            message = notAFile (given, status.st_mode);
            return false;
        }
    }

    folderPath = folderOf (targetPath);
    targetName = nameOf (targetPath);

    const auto cannotWrite = [this, &message]
    {
        message = "Could not write to " + juce::String::fromUTF8 (folderPath.c_str());
        closeDescriptor (descriptor);
        closeDescriptor (folder);
        return false;
    };

    if (kind == Temporary::unnamedWhereSupported)
    {
        // Filesystems without unnamed files refuse this (EOPNOTSUPP, or EISDIR from older
        // kernels); a named file is tried then, which fails in turn where nothing can be written.
        descriptor = ::open (folderPath.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed = descriptor >= 0;

        // The unnamed file is read back and named through /proc; without it, a named one.
        if (unnamed && ::access (selfPath (descriptor).c_str(), F_OK) != 0)
        {
            closeDescriptor (descriptor);
            unnamed = false;
        }
    }

    folder = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        return cannotWrite();

    if (! unnamed && ! createNamed())
        return cannotWrite();

    return true;
}

bool ExportTarget::createNamed()
{
    const auto limit = ::fpathconf (folder, _PC_NAME_MAX);
    auto& temporaries = NamedTemporaries::get();

    for (int attempt = 0; attempt < nameAttempts; ++attempt)
    {
        const auto name = makeTemporaryName (targetName, limit > 0 ? limit : NAME_MAX);
        const std::lock_guard<std::mutex> guard (temporaries.lock);

        if (temporaries.closed)
            return false;

        // O_EXCL: the name was free, so the file is certainly ours to remove later.
        descriptor = ::openat (folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);

        if (descriptor >= 0)
        {
            temporaryName = name;
            temporaries.add (joined (folderPath, name));
            return true;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

// Gives the unnamed file its unique name; called with the registry locked.
bool ExportTarget::linkUnnamed()
{
    const auto limit = ::fpathconf (folder, _PC_NAME_MAX);
    const auto self = selfPath (descriptor);

    for (int attempt = 0; attempt < nameAttempts; ++attempt)
    {
        const auto name = makeTemporaryName (targetName, limit > 0 ? limit : NAME_MAX);

        if (::linkat (AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            temporaryName = name;
            NamedTemporaries::get().add (joined (folderPath, name));
            return true;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

// Removes the named temporary file, if there is one.
void ExportTarget::removeNamed()
{
    if (temporaryName.empty())
        return;

    auto& temporaries = NamedTemporaries::get();
    const std::lock_guard<std::mutex> guard (temporaries.lock);
    const auto path = joined (folderPath, temporaryName);

    // After a signal's clean-up the name is gone already, and may be another file's by now.
    if (std::find (temporaries.paths.begin(), temporaries.paths.end(), path) != temporaries.paths.end())
    {
        ::unlinkat (folder, temporaryName.c_str(), 0);
        temporaries.remove (path);
    }

    temporaryName.clear();
}

std::unique_ptr<juce::OutputStream> ExportTarget::createStream (size_t bufferSize)
{
    if (descriptor < 0)
        return {};

    return std::make_unique<DescriptorOutputStream> (descriptor, bufferSize, failure);
}

juce::File ExportTarget::temporaryFile() const
{
    if (temporaryName.empty())
        return {};

    return juce::File (juce::String::fromUTF8 (joined (folderPath, temporaryName).c_str()));
}

bool ExportTarget::commit (juce::String& message)
{
    jassert (descriptor >= 0 && ! committed);

    if (*failure || ::fsync (descriptor) != 0)
    {
        message = "Writing failed (disk full?)";
        removeNamed();
        return false;
    }

    // The target may have become something else while the audio was rendered.
    struct stat status {};

    if (::lstat (targetPath.c_str(), &status) == 0 && ! S_ISREG (status.st_mode))
    {
        message = notAFile (given, status.st_mode);
        removeNamed();
        return false;
    }

    const auto cannotReplace = "Could not replace " + given.getFullPathName();

    {
        auto& temporaries = NamedTemporaries::get();
        const std::lock_guard<std::mutex> guard (temporaries.lock);

        // From the link to the rename the file has a name: a signal's clean-up waits for the lock
        // and finds the name gone, the target complete.
        if (temporaries.closed || (unnamed && ! linkUnnamed()))
        {
            message = cannotReplace;
            return false;
        }

        const auto path = joined (folderPath, temporaryName);

        if (::renameat (folder, temporaryName.c_str(), folder, targetName.c_str()) != 0)
        {
            ::unlinkat (folder, temporaryName.c_str(), 0);
            temporaries.remove (path);
            temporaryName.clear();
            message = cannotReplace;
            return false;
        }

        temporaries.remove (path);
        temporaryName.clear();
        committed = true;
    }

    // The rename itself reaches the disk with the folder. The target is replaced whatever this
    // says, and on filesystems that cannot sync a folder it fails harmlessly.
    ::fsync (folder);
    closeDescriptor (descriptor);
    return true;
}

void ExportTarget::removeTemporaryFilesBeforeExit()
{
    auto& temporaries = NamedTemporaries::get();
    const std::lock_guard<std::mutex> guard (temporaries.lock);

    for (const auto& path : temporaries.paths)
        ::unlink (path.c_str());

    temporaries.paths.clear();
    temporaries.closed = true;
}
} // namespace keldaro
