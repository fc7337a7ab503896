/*
 * Supplies the bad input that tests feed to file readers: damaged XML texts in memory and paths
 * that hold something other than a plain file. Texts come from hostileTexts and can be put on disk
 * with writeBytes. Special files are made by calling an entry's make on a free path, and
 * removeSpecialFile must be given the same path afterwards. LogCapture stands apart from the
 * files: it swaps itself in as the JUCE logger and collects lines until it is destroyed.
 */
#include "tests/support/HostileFiles.h"

#include <random>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keldaro::test
{
namespace
{
std::string repeated (const std::string& part, size_t times)
{
    std::string s;
    s.reserve (part.size() * times);

    for (size_t i = 0; i < times; ++i)
        s += part;

    return s;
}

// The target need not exist or be readable, since symlink stores it only as text; this is what
// lets a link point to itself. Fails when something already stands at the path.
bool symlinkTo (const char* target, const juce::File& at)
{
    at.getParentDirectory().createDirectory();
    return ::symlink (target, at.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

std::vector<HostileText> hostileTexts (const char* rootTag)
{
    // A std::string, so that the + below joins text; rootTag must not be null.
    const std::string root (rootTag);
    const auto open = "<" + root + " version=\"1\">";
    const auto close = "</" + root + ">";

    // The fixed seed gives the same 64 KiB of junk on every run, so a failure can be repeated.
    std::mt19937 random (20240611);
    std::string junk (64 * 1024, '\0');

    for (auto& c : junk)
        c = (char) (random() & 0xff);

    // The depth counts the root: 32 nested elements inside it make 33. In the entity text, &#38;
    // becomes & when the entity is declared, so a then holds 64 references to itself. The zero
    // byte is added as a counted string, because a plain literal would end there.
    return {
        { "elements nested 50,000 deep", open + repeated ("<a>", 50000) + repeated ("</a>", 50000) + close },
        { "elements nested 33 deep", open + repeated ("<a>", 32) + repeated ("</a>", 32) + close },
        { "a processing instruction before text", open + "<?x?>b" + close },
        { "a processing instruction after the declaration", "<?xml version=\"1.0\"?><?x?>" + open + close },
        { "a document type with an entity", "<!DOCTYPE " + root + " [<!ENTITY a \"" + repeated ("&#38;a;", 64) + "\">]><" + root + " v=\"&a;\"/>" },
        { "CDATA", open + "<![CDATA[text]]>" + close },
        { "an end inside a UTF-8 sequence", "<" + root + " version=\"1\" preset=\"\xd0" },
        { "an overlong UTF-8 form", "<" + root + " preset=\"\xc0\xaf\"/>" },
        { "a UTF-8 surrogate", "<" + root + " preset=\"\xed\xa0\x80\"/>" },
        { "a zero byte", open + std::string (1, '\0') + close },
        { "an end inside a character reference", open + "&#x011" },
        { "a character reference beyond Unicode", "<" + root + " preset=\"&#x110000;\"/>" },
        { "an unknown entity", "<" + root + " preset=\"&nbsp;\"/>" },
        { "a number of a million digits", "<" + root + " v=\"" + std::string (1000000, '7') + "\"/>" },
        { "a number of 65 digits", "<" + root + " v=\"-" + std::string (64, '1') + "\"/>" },
        { "20,000 elements", open + repeated ("<b/>", 20000) + close },
        { "a text larger than any file read", open + std::string (5 * 1024 * 1024, ' ') + close },
        { "an end tag of another name", open + "<a></b>" + close },
        { "no end tag", open + "<a>" },
        { "a second root element", open + close + open + close },
        { "the same attribute twice", "<" + root + " v=\"1\" v=\"2\"/>" },
        { "binary junk", junk },
        { "nothing at all", "" },
    };
}

const std::vector<SpecialFile>& specialFiles()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<SpecialFile> files {
        { "a FIFO", [] (const juce::File& at)
          {
              at.getParentDirectory().createDirectory();
              return ::mkfifo (at.getFullPathName().toRawUTF8(), 0644) == 0;
          } },
        { "a link to /dev/zero", [] (const juce::File& at) { return symlinkTo ("/dev/zero", at); } },
        { "a link to /dev/urandom", [] (const juce::File& at) { return symlinkTo ("/dev/urandom", at); } },
        { "a link to a FIFO", [] (const juce::File& at)
          {
              // removeSpecialFile builds this name with the same suffix; change both together.
              const auto fifo = at.getSiblingFile (at.getFileName() + "-fifo-target");
              at.getParentDirectory().createDirectory();
              return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644) == 0
                  && symlinkTo (fifo.getFullPathName().toRawUTF8(), at);
          } },
        { "a folder", [] (const juce::File& at) { return at.createDirectory().wasOk(); } },
        { "a link loop", [] (const juce::File& at) { return symlinkTo (at.getFullPathName().toRawUTF8(), at); } },
        { "a sparse file of 1 GiB", [] (const juce::File& at)
          {
              at.getParentDirectory().createDirectory();
              const auto fd = ::open (at.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              // Sets the length to 1,073,741,824 bytes without writing data.
              const auto ok = fd >= 0 && ::ftruncate (fd, (off_t) 1 << 30) == 0;

              if (fd >= 0)
                  ::close (fd);

              return ok;
          } },
        { "a socket", [] (const juce::File& at)
          {
              at.getParentDirectory().createDirectory();
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              const auto path = at.getFullPathName().toStdString();

              // A path that exactly fills the array is refused too, which leaves room for the
              // ending zero that the empty initialiser put there.
              if (path.size() >= sizeof (address.sun_path))
                  return false;

              std::copy (path.begin(), path.end(), address.sun_path);
              const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
              const auto ok = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

              // Closing the descriptor leaves the socket's entry in the folder, so the path still
              // names a socket.
              if (fd >= 0)
                  ::close (fd);

              return ok;
          } },
    };

    return files;
}

void removeSpecialFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // lstat looks at the link itself, so a link loop is found and a link to a device is removed
    // without touching the device.
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return;

    if (S_ISDIR (info.st_mode))
        file.deleteRecursively();
    else
        ::unlink (path.toRawUTF8());

    ::unlink ((path + "-fifo-target").toRawUTF8());
}

bool writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();

    // JUCE deletes the file for no bytes at all.
    if (bytes.empty())
        return file.deleteFile() && file.create().wasOk();

    // The size is passed along, so zero bytes inside the text are written too.
    return file.replaceWithData (bytes.data(), bytes.size());
}

LogCapture::LogCapture() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

LogCapture::~LogCapture()
{
    // Captures that overlap must end in reverse order, or a logger that is already gone could be
    // put back.
    juce::Logger::setCurrentLogger (previous);
}

void LogCapture::logMessage (const juce::String& message)
{
    // The message is kept here only and not passed on to the previous logger.
    lines.add (message);
}
} // namespace keldaro::test
