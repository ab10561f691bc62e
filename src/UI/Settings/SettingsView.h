#pragma once

#include "UI/Shell/AppContext.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;
class SettingsModel;
class SettingsSection;
class SoftwareUpdates;

// The preferences and account form: the account section chosen by the workspace mode (built anew when the mode
// changes, so that its state starts over), then the preference sections, then sign-out for a server workspace while
// it is signed in (built anew when it signs in again).
// Reminders appear only with a coordinator, Updates only with an updater, Quick Entry only with the chord setting.
class SettingsView : public QScrollArea
{
    Q_OBJECT

public:
    // `updates` may be null; it must outlive the form otherwise.
    explicit SettingsView(const AppContext& context, SoftwareUpdates* updates = nullptr, QWidget* parent = nullptr);

    // The sections placed now, top to bottom (Privacy included even where it shows nothing).
    QList<SettingsSection*> sections() const;
    // The header of each section that shows something, top to bottom; the sign-out section has none and reads "".
    QStringList sectionHeaders() const;

    // The form's minimum size at a zoom of 1; it grows with the zoom, up to the limit below.
    static QSize baseMinimumSize() { return {480, 560}; }
    // The most the form's minimum may take: the room its window has on screen. Below its usual minimum the form
    // scrolls, so that every section can still be reached.
    void setMinimumLimit(QSize limit);

private:
    void rebuildAccountSections();
    void followZoom();

    AppContext m_context;
    SettingsModel* m_model = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<SettingsSection> m_accountSection;
    QPointer<SettingsSection> m_signOutSection;
    bool m_signedOut = false;
    QSize m_minimumLimit{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QList<QPointer<SettingsSection>> m_preferenceSections;
};
