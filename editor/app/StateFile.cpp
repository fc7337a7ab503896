#include "editor/app/StateFile.h"

#include "engine/presets/PresetManager.h"
#include "platform/GuardedXmlReader.h"
#include "ui/translation/Translation.h"

namespace keldaro
{
juce::String StateFile::read (const juce::File& file, juce::MemoryBlock& bytes)
{
    using Problem = platform::GuardedXmlReader::Problem;

    switch (platform::GuardedXmlReader::readRegularFile (file, maxBytes, bytes))
    {
        case Problem::none:            break;
        case Problem::missing:         return tr ("The file is no longer there.");
        case Problem::notARegularFile: return tr ("It is not a regular file.");
        case Problem::tooLarge:        return tr ("It is too large to be a saved state.");
        case Problem::unreadable:
        case Problem::notUtf8:
        case Problem::malformed:
        case Problem::tooDeep:
        case Problem::tooManyElements:
        case Problem::forbiddenMarkup:
        case Problem::numberTooLong:   return tr ("The file could not be read.");
    }

    auto problem = PresetManager::StateProblem::none;

    if (PresetManager::stateFromBinary (bytes.getData(), (int) bytes.getSize(), &problem) != nullptr)
        return {};

    bytes.reset();

    switch (problem)
    {
        case PresetManager::StateProblem::otherProgram: return tr ("It is the saved state of another program.");
        case PresetManager::StateProblem::damaged:      return tr ("The saved state in it is damaged.");
        case PresetManager::StateProblem::none:
        case PresetManager::StateProblem::notAState:    break;
    }

    return tr ("It is not a saved state.");
}
} // namespace keldaro
