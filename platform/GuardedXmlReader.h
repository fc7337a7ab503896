#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace keldaro::platform
{
// What GuardedXmlReader (below) takes at most.
struct XmlReadLimits
{
    size_t maxBytes = 4 * 1024 * 1024;
    int maxDepth = 32;
    int maxElements = 10000;
    int maxAttributesPerElement = 64;
    // An attribute value or a text that is a number (digits, signs, points and exponent
    // letters only) may have at most this many characters.
    int maxNumberLength = 64;
};

// The one way the program reads the XML it keeps: user presets, both settings files and saved
// states (state blobs and state files). Presets are shared and downloaded, and a crash, a full
// disk or a second instance can leave a settings file damaged, so nothing here trusts the file:
//
// - only a regular file is read, or a link to one: the path is looked at before it is opened,
//   it is opened without blocking and the opened descriptor is checked again, so a FIFO, a
//   device, a socket or a folder is never read (and never waited for);
// - the file is read up to a size limit that no real file comes near, never further;
// - the text must be valid UTF-8 (no zero byte, nothing overlong, no surrogate);
// - the parser is our own, not JUCE's (whose reader is recursive, has quadratic paths and hangs
//   on some texts): iterative, linear in the size, with limits on the nesting, the number of
//   elements and attributes and the length of a number; it takes elements, attributes, text,
//   comments, the five named references and character references, and the XML declaration at
//   the start, and refuses any other processing instruction, document types, CDATA, unknown
//   entities, a closing tag that does not match and anything after the root element.
//
// What it builds is a juce::XmlElement, as JUCE's reader would have: text made only of white
// space is left out, and a carriage return before a line feed is dropped in text.
class GuardedXmlReader
{
public:
    enum class Problem
    {
        none,
        missing,          // nothing at that path
        notARegularFile,  // a folder, FIFO, device or socket, or a link to one
        tooLarge,
        unreadable,       // no permission, or a read error
        notUtf8,
        malformed,
        tooDeep,
        tooManyElements,
        forbiddenMarkup,  // a processing instruction, a document type or CDATA
        numberTooLong
    };

    using Limits = XmlReadLimits;

    struct Result
    {
        std::unique_ptr<juce::XmlElement> element;
        Problem problem = Problem::none;

        explicit operator bool() const noexcept { return element != nullptr; }
    };

    // The bytes of a regular file (or of a link to one), at most maxBytes of them.
    static Problem readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

    // The root element of the file, or why there is none.
    static Result readFile (const juce::File& file, const Limits& limits = {});

    // The root element of an XML text held in memory (a UTF-8 byte-order mark at the start is
    // skipped), or why there is none.
    static Result parse (const void* data, size_t numBytes, const Limits& limits = {});
    static Result parse (const juce::String& text, const Limits& limits = {});

    // A short English description of a problem, for the log.
    static const char* describe (Problem problem) noexcept;
};
} // namespace keldaro::platform
