/*
 * Offers a single preset and turns the parameters into XML and back. createState writes one PARAM
 * element per ranged parameter, and restoreState looks each element up by its id, so the order of
 * the elements does not matter.
 */
#include "engine/PresetManager.h"

namespace keldaro
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, juce::UndoManager* undoManager)
    : apvts (state), undo (undoManager)
{
}

int PresetManager::getNumPresets() const { return 1; }
juce::String PresetManager::getPresetName (int) const { return "Init"; }
int PresetManager::getCurrentIndex() const { return 0; }
bool PresetManager::loadPreset (int index) { return index == 0; }

std::unique_ptr<juce::XmlElement> PresetManager::createState() const
{
    auto xml = std::make_unique<juce::XmlElement> ("KELDARO");
    xml->setAttribute ("version", 1);

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto* child = xml->createNewChildElement ("PARAM");
            child->setAttribute ("id", ranged->getParameterID());
            // The value is stored in the parameter's own units, not as 0 to 1; restoreState
            // converts it back through the range the parameter has then.
            child->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
        }

    return xml;
}

bool PresetManager::restoreState (const juce::XmlElement& element)
{
    // A foreign element is refused before any parameter changes.
    if (! element.hasTagName ("KELDARO"))
        return false;

    for (auto* child : element.getChildWithTagNameIterator ("PARAM"))
        if (auto* p = apvts.getParameter (child->getStringAttribute ("id")))
            p->setValueNotifyingHost (p->convertTo0to1 ((float) child->getDoubleAttribute ("value")));

    return true;
}
} // namespace keldaro
