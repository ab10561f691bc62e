/*
 * Compares two gesture states exactly, so even the smallest movement makes them differ.
 */
#include "Constellation/ConstellationGestureState.h"

bool ConstellationGestureState::operator==(const ConstellationGestureState& other) const
{
    // Presence is compared first; the anchors are dereferenced only when both exist, and two
    // missing anchors count as equal.
    const bool anchorsEqual = magnifyAnchor.has_value() == other.magnifyAnchor.has_value() &&
                              (!magnifyAnchor || exactlyEqual(*magnifyAnchor, *other.magnifyAnchor));
    return start == other.start && dragTranslation.width() == other.dragTranslation.width() &&
           dragTranslation.height() == other.dragTranslation.height() && magnification == other.magnification &&
           anchorsEqual && isDragging == other.isDragging && isMagnifying == other.isMagnifying;
}
