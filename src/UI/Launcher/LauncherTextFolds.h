#pragma once

#include <QHash>
#include <QString>

// The launcher's normal form of a text: folded as the session's search folds (case, accents, width), then trimmed.
// A `LauncherTextFolds` remembers the form of every text it has seen, so that while the launcher is open a
// keystroke folds only the query; what it answers equals folding afresh.
class LauncherTextFolds
{
public:
    static QString normalized(const QString& text);

    const QString& folded(const QString& text);
    qsizetype size() const { return m_folds.size(); }

private:
    QHash<QString, QString> m_folds;
};
