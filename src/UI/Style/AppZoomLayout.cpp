/*
 * Converts lengths between the room outside a zoomed surface and its logical points; nothing is
 * stored, and the scale must not be zero where it divides.
 */
#include "UI/Style/AppZoomLayout.h"

#include <cmath>

namespace AppZoomLayout {

Proposal childProposal(const Proposal& proposal, double scale)
{
    Proposal child;
    if (proposal.width)
        child.width = *proposal.width / scale;
    if (proposal.height)
        child.height = *proposal.height / scale;
    return child;
}

Size sizeThatFits(const Proposal& proposal, const std::optional<Size>& childSize, double scale)
{
    if (!childSize)
        return Size{};
    // At scale 1.5 a child of 200 x 100, offered width 450 and an open height, reports 450 x 150.
    const auto reported = [scale](const std::optional<double>& proposed, double childLength) {
        return proposed && std::isfinite(*proposed) ? *proposed : childLength * scale;
    };
    return Size{reported(proposal.width, childSize->width), reported(proposal.height, childSize->height)};
}

Size placementProposal(const Size& bounds, double scale)
{
    return Size{bounds.width / scale, bounds.height / scale};
}

} // namespace AppZoomLayout
