#pragma once

// Small helpers of the widget tests: pictures for review in the build folder, never in the source tree.

#include "UI/Shell/ConfirmationPresenter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QWidget>

#include <functional>

namespace UITesting {

// Saves what `widget` shows as pictures/<name>.png beside the test executable; answers the file's path.
inline QString savePicture(QWidget* widget, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Picks the entry `text` of `combo` as a user does: it is shown, then `activated` goes out. False when there is none.
inline bool choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    return true;
}

// Answers confirmations and alerts in place of the dialogs: records each request and hands it to `script`, which
// answers now or keeps the answer for later. Without a script every request is dismissed at once.
class ScriptedPresenter : public ConfirmationPresenter
{
public:
    QList<ConfirmationRequest> requests;
    std::function<void(const ConfirmationRequest& request, Answer answer)> script;
    // The answer of the open request that the script kept.
    Answer open;
    int withdrawals = 0;

    void present(const ConfirmationRequest& request, Answer answer) override
    {
        requests.append(request);
        if (script)
            script(request, std::move(answer));
        else
            answer(false);
    }
    void withdraw() override
    {
        ++withdrawals;
        open = {};
    }
    bool isPresenting() const override { return bool(open); }
};

} // namespace UITesting
