#pragma once
// The rows of the cloud event list (CloudListView1): one per event of the last rebuild,
// each tied to its event by the event's ID.

#include "platform/CloudCalendar.h"

#include <QAbstractTableModel>
#include <QVector>

class TCloudEventList : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int ColumnCount = 4;
    static const int ColumnWidths[ColumnCount];

    void Reset(const QList<TGCalendarItem> &items);
    void Clear();
    QString EventId(int row) const;   // empty outside the rows
    QString Text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString eventId;
        QString text[ColumnCount];
    };
    QVector<Row> rows;
};
