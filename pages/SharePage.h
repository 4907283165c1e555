#pragma once
// "Share" tab of the "Options" page: the LAN bar, the three selection trees and the
// cloud calendar panel; the routines that fill the trees and the return-address list.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TWorkspace;

class TSharePage : public QWidget {
    Q_OBJECT
public:
    TSharePage(TWorkspace &workspace, QWidget *parent = nullptr);

    QCheckBox *CHKALL = nullptr;
    QComboBox *CMBUSERS = nullptr;
    QPushButton *ConnectBtn = nullptr;
    QPushButton *SendBtn = nullptr;
    QLineEdit *Edit34 = nullptr;
    QTabWidget *TabControl3 = nullptr;
    QTreeWidget *TreeView1 = nullptr;  // contacts
    QTreeWidget *TreeView2 = nullptr;  // schedules
    QTreeWidget *TreeView3 = nullptr;  // notes
    QWidget *Panel5 = nullptr;
    QPushButton *TGConnectBtn = nullptr;
    QComboBox *CMBCALNDRS = nullptr;
    QPushButton *ImportFileBtn = nullptr;
    QPushButton *ExportFileBtn = nullptr;
    QPushButton *DelGSchdBtn = nullptr;
    QTableView *CloudListView1 = nullptr;   // the cloud event list; its model is the cloud exchange's
    QLabel *Label29 = nullptr;  // progress line

    void LoadAddressLists();
    bool AddAddressTreeItem(const QString &lastName, const QString &firstName, const QString &phone, int id);
    void LoadScheduleTree();
    bool AddScheduleTreeItem(const QString &dispDate, const QString &bTime, const QString &eTime,
                             const QString &eventDescription, int id);
    void LoadNoteTree();
    bool AddNoteTreeItem(const QString &noteName, const QString &noteDescription, const QString &lastUpdated, int id);

    // Tags (record IDs) of the checked entries of the schedules tree, in list order.
    QList<int> CheckedScheduleIds() const;

    // Tag (record ID) of a tree entry.
    static int Tag(const QTreeWidgetItem *item);

private:
    TWorkspace &ws;
};
