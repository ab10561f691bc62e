#pragma once

#include "UI/Capture/CaptureModel.h"

// The quick-entry panel's model: what both capture forms read, and the count of the panel's presentations, raised
// by one each time the panel is shown, so that the view inside resets its project and focus per presentation.
// Writing the count it holds announces nothing.
class QuickEntryModel : public CaptureModel
{
    Q_OBJECT

public:
    using CaptureModel::CaptureModel;

    qint64 token() const { return m_token; }
    void setToken(qint64 token);

signals:
    void tokenChanged();

private:
    qint64 m_token = 0;
};
