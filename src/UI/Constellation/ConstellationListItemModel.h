#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One row of the chart's readable lists: a star or a body, with what the delegate paints and what assistive
// technology reads. Symbols are kept by name.
struct ConstellationListRow
{
    qint64 id = 0;
    QString title;
    // None: a one-line row. Present but empty: the second line is laid out, blank.
    std::optional<QString> subtitle;
    // The leading mark: a project dot in this colour, or else this symbol.
    std::optional<QString> dotColor;
    QString symbol;
    // The trailing mark: a count, or a symbol with its spoken name.
    QString trailingText;
    QString trailingSymbol;
    QString trailingName;

    bool operator==(const ConstellationListRow&) const = default;

    // A subtitle of several parts: "Sub-project · Archived".
    static QString joinedParts(const QStringList& parts) { return parts.join(QStringLiteral(" \u00B7 ")); }
};

// The rows of a readable list and the selected one. A new selection or a new mark repaints the rows it touches;
// only a new list of items resets the model.
class ConstellationListItemModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The row value, for the delegate.
    static constexpr int rowRole = Qt::UserRole + 1;
    static constexpr int selectedRole = Qt::UserRole + 2;

    // `openName`: what the trailing button does ("Enter Star System", "Open Task").
    ConstellationListItemModel(QString openName, QObject* parent = nullptr);

    void setRows(QList<ConstellationListRow> rows);
    const QList<ConstellationListRow>& rows() const { return m_rows; }
    const ConstellationListRow& row(int index) const { return m_rows.at(index); }
    // -1 when no row has that id.
    int indexOf(qint64 id) const { return m_indexByID.value(id, -1); }
    QString openName() const { return m_openName; }

    void setSelectedID(std::optional<qint64> id);
    std::optional<qint64> selectedID() const { return m_selectedID; }
    // Applies `change` to every row and announces the rows it changed, in place.
    void updateRows(const std::function<void(ConstellationListRow&)>& change);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The selection moved from row `previous` to row `current` (-1: none).
    void selectionMoved(int previous, int current);

private:
    QString m_openName;
    QList<ConstellationListRow> m_rows;
    QHash<qint64, int> m_indexByID;
    std::optional<qint64> m_selectedID;
};

Q_DECLARE_METATYPE(ConstellationListRow)
