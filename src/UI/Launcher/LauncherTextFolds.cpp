#include "UI/Launcher/LauncherTextFolds.h"

#include "Session/TextFolding.h"

QString LauncherTextFolds::normalized(const QString& text)
{
    return TextFolding::folded(text).trimmed();
}

const QString& LauncherTextFolds::folded(const QString& text)
{
    auto found = m_folds.find(text);
    if (found == m_folds.end())
        found = m_folds.insert(text, normalized(text));
    return found.value();
}
