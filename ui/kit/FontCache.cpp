/*
 * Defines the cache singleton, whose destructor clears the shared instance pointer.
 */
#include "ui/kit/FontCache.h"

namespace keldaro
{
JUCE_IMPLEMENT_SINGLETON (FontCache)

FontCache::~FontCache()
{
    clearSingletonInstance();
}
} // namespace keldaro
