#pragma once

#include "UI/Shell/AppContext.h"
#include "UI/Shell/HostedScreen.h"

#include <QSize>

class QPushButton;
class QVBoxLayout;
class StructureEditorModel;

// What the project and tag sheets share: the form column, "Cancel" and the confirming button ("Create" or
// "Save"), Escape and Return, and a minimum size that grows with the zoom. The confirming button is enabled while
// the editor's rule holds and no project or tag save runs. The draft is seeded once, when the sheet first shows,
// and the cursor then sits in the first field. It reads its model only; `context` gives the zoom.
class StructureEditor : public HostedScreen
{
    Q_OBJECT

public:
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    bool hasLoaded() const { return m_hasLoaded; }

    // Starts the save when the button allows it; the sheet closes itself only once its model saved the change.
    void confirm();

protected:
    // `minimum`: points at zoom 1. `model` is the editor's own and outlives this part of it.
    StructureEditor(const AppContext& context, StructureEditorModel* model, bool isEditing, QSize minimum,
                    QWidget* parent);

    // Where the editor adds its sections, above the buttons.
    QVBoxLayout* formLayout() const { return m_form; }

    virtual bool isDraftValid() const = 0;
    virtual void seed() = 0;
    virtual void startSave() = 0;
    // Takes the cursor when the sheet first shows.
    virtual QWidget* firstField() const = 0;
    // Called whenever the rule may have changed.
    void refreshConfirm();

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyMinimumSize();

    AppContext m_context;
    StructureEditorModel* m_model = nullptr;
    QSize m_minimum;
    bool m_hasLoaded = false;
    QVBoxLayout* m_form = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
