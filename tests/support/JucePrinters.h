#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable failure messages for the JUCE types the tests compare.
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os) { *os << '"' << file.getFullPathName() << '"'; }
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
} // namespace juce
