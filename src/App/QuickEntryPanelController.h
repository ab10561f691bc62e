#pragma once

// What the application delegate needs of the floating quick-entry panel's controller: whether the panel is on
// screen, hiding it (it is hidden, never closed) and presenting it (or, when quick entry is not possible yet,
// bringing the main window forward).
class QuickEntryPanelController
{
public:
    virtual ~QuickEntryPanelController() = default;
    // The panel exists and is visible.
    virtual bool isPanelVisible() const = 0;
    virtual void hidePanel() = 0;
    virtual void present() = 0;
};
