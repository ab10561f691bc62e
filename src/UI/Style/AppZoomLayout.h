#pragma once

#include <optional>

// The room a zoomed surface takes, as pure arithmetic: content is laid out in logical points at 1/scale of the
// room it is given and drawn scale times larger from the top-left corner, so it exactly fills that room. Views
// that paint themselves map between their widget and their logical canvas with it.
namespace AppZoomLayout {

struct Proposal
{
    std::optional<double> width; // none: open in that dimension
    std::optional<double> height;

    bool operator==(const Proposal&) const = default;
};

struct Size
{
    double width = 0.0;
    double height = 0.0;

    bool operator==(const Size&) const = default;
};

// What the child is offered: each given dimension divided by the scale; an open one stays open.
Proposal childProposal(const Proposal& proposal, double scale);

// The size reported for a proposal: the proposed dimension when given and finite, otherwise the child's size in
// that dimension times the scale. Without a child: 0 x 0.
Size sizeThatFits(const Proposal& proposal, const std::optional<Size>& childSize, double scale);

// The logical size the child is placed with inside bounds of the given size.
Size placementProposal(const Size& bounds, double scale);

} // namespace AppZoomLayout
